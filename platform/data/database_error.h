// The data-access library's database error is the foundation's: the engine's
// own error derives from it, so callers catch both as one.
#pragma once

#include "engine/foundation/errors/database_error.h"
