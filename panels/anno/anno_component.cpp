// The anno component. Its panel behaviour comes with its own rows; until then they answer
// 0x80008002 and everything else goes to the base helper.
#include <iterator>

#include "framework/pending_panel.h"
#include "panels/anno/properties.h"

PELLOQUIN_PENDING_PANEL(anno, panels::anno::kProperties)
