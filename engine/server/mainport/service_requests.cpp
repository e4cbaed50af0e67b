// The main port's requests about the server itself: server procedures, its
// clock, its name and its description.
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/server/config/configuration.h"
#include "engine/server/mainport/server_session.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/parameters/parameter_block.h"
#include "engine/storage/remote/parameter_wire.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

// The procedure must be allowed for the session's user before its parameters are read or anything
// runs; otherwise VORLEX_REMOTENOPROC is raised with the procedure's name.
void TServerThread::DoProcedure() {
  const std::string ProcedureName = UnpackText();
  TServerSession& Session = *ServerSession();
  if (!Services().Configuration.CheckForProcedure(Session.UserName(), ProcedureName))
    RaiseEngineError(VORLEX_REMOTENOPROC, {.ProcedureName = ProcedureName});
  TParameterBlock Params;
  TParameterBlock Results;
  UnpackParameters(RequestFrame(), Params);
  // Runs before the reply is begun, so a procedure that raises leaves no half-packed result
  // behind. Results is filled by the call and is the whole content of the reply after code 0.
  Session.DataSession().ServerProcedure(ProcedureName, Params, Results);
  SetResultCode(0);
  BeginPack();
  PackParameters(ReplyFrame(), Results);
  EndPack();
}

void TServerThread::DoGetServerName() {
  SetResultCode(0);
  BeginPack();
  PackText(FMain.ServerName);
  EndPack();
}

void TServerThread::DoGetServerDesc() {
  SetResultCode(0);
  BeginPack();
  PackText(FMain.ServerDescription);
  EndPack();
}

void TServerThread::DoGetDateTime() {
  SetResultCode(0);
  BeginPack();
  // One double without any zone mark: the client knows it is local time only from the request it
  // sent. DoGetUTCDateTime replies in the same form.
  PackValue<double>(OSLocalDateTime());
  EndPack();
}

void TServerThread::DoGetUTCDateTime() {
  SetResultCode(0);
  BeginPack();
  PackValue<double>(OSUTCDateTime());
  EndPack();
}

}  // namespace vorlex
