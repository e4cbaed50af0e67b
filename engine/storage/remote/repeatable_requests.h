// Which requests may be sent again after their reply was lost. A request
// whose frame left whole may have run on the server: sending it again after
// a reconnect would run it twice. Only a request that changes nothing, that
// leaves the same state however often it runs, or that reads at the position
// it carries itself, is repeated; any other lost reply is reported as a lost
// connection, because its outcome is unknown. A code missing from the table
// is never repeated.
#pragma once

#include <cstdint>

namespace vorlex {

bool RepeatableRequest(std::uint16_t Code);

}  // namespace vorlex
