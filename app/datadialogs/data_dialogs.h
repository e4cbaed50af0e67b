// The one call the application makes at start-up so that the data-access
// library asks the user through these dialogs: a session's missing table
// password through the table password dialog, a remote session's login
// through the login dialog.
#pragma once

namespace vorlex {

void InstallDataDialogs();

}  // namespace vorlex
