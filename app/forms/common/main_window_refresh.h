// What a form that changed projects or activities does when it closes: the
// main window's project box is filled again with its choice kept by
// position (or the timed project while timing), then the details, the
// summary and the activity list follow it.
#pragma once

namespace vorlex {

class TMain;

void RefreshMainWindow(TMain& Main);

}  // namespace vorlex
