// An engine and a session of it that knows the password of the targets'
// encrypted tables: what the table and backup targets read their files
// with, made once for the whole run.
#pragma once

#include <memory>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/storage/session/data_session.h"

namespace vorlex::fuzz {

inline constexpr const char* TablePassword = "fuzzing";

class TPasswordSession {
 public:
  TPasswordSession() {
    FEngine.Engine().Initialize("vorlex.lck");
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FSession->AddPassword(TablePassword);
  }
  ~TPasswordSession() { FSession.reset(); }
  TPasswordSession(const TPasswordSession&) = delete;
  TPasswordSession& operator=(const TPasswordSession&) = delete;

  TDataSession& Session() { return *FSession; }

 private:
  TScopedDataEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
};

}  // namespace vorlex::fuzz
