// TAdminSession: an administrator's session on the administration port. It
// keeps what every port's session keeps (its user, addresses and the client
// identity a reconnection must show); it owns no engine objects, and the host
// is told nothing of it.
#pragma once

#include "engine/server/connection/base_session.h"

namespace vorlex {

class TAdminSession : public TBaseSession {
 public:
  using TBaseSession::TBaseSession;
};

}  // namespace vorlex
