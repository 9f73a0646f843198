// The taud component. Its panel behaviour comes with its own rows; until then they answer
// 0x80008002 and everything else goes to the base helper.
#include "framework/pending_panel.h"

PELLOQUIN_PENDING_PANEL_BEGIN(taud)
#include "panels/taud/properties.def"
PELLOQUIN_PENDING_PANEL_END(taud)
