#include "engine/storage/remote/repeatable_requests.h"

#include <algorithm>
#include <array>

#include "engine/foundation/errors/request_codes.h"

namespace vorlex {

namespace {

// Sorted by code. Each row says why a second run does no harm.
constexpr std::array RepeatableCodes = {
    // Absolute values: sending them twice leaves them as once.
    REQUEST_SESSIONPARAMS,
    // Deletes every in-memory table of the computer: twice is once.
    REQUEST_DELALLMEMTABLES,
    // Reads only.
    REQUEST_GETTABLENAMES,
    // A password is held once however often it is added; deleting one
    // (or all) twice leaves the same list.
    REQUEST_ADDPASSWORD, REQUEST_DELPASSWORD, REQUEST_DELALLPASSWORDS,
    // Not repeatable: REQUEST_OPENDATADIR and REQUEST_CLOSEDATADIR (each
    // run takes or gives back one use of the server's database); the
    // connection messages, the login, the logout and the ping never go
    // through a repeating exchange.
};

static_assert(std::is_sorted(RepeatableCodes.begin(), RepeatableCodes.end()));

}  // namespace

bool RepeatableRequest(std::uint16_t Code) {
  return std::binary_search(RepeatableCodes.begin(), RepeatableCodes.end(), Code);
}

}  // namespace vorlex
