// The object that the dataset layer attaches to an engine session to run the
// session's callbacks; the session owns it and frees it before anything else.
#pragma once

namespace vorlex {

class TComponentSessionObject {
 public:
  virtual ~TComponentSessionObject() = default;
};

}  // namespace vorlex
