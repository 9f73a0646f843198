#include "tools/propwin/validate.h"

#include <cstdio>

namespace propwin {

int RunValidate(int, char**) {
  std::fprintf(stderr, "propwin: validate is not part of this build yet\n");
  return 2;
}

}  // namespace propwin
