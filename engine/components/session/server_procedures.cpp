// Calling server procedures from a remote session and running them on a
// server engine. Parameters cross between the components' RemoteParams and
// the engine's parameter blocks in the native form; each block keeps its
// own copies of BLOB values and frees them with itself, also when a step
// fails.

#include "engine/components/session/server_procedures.h"

#include <string>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/params/native_params.h"
#include "engine/components/params/vorlex_params.h"
#include "engine/components/session/component_proxies.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/short_string.h"
#include "engine/storage/parameters/parameter_block.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

void ParamsToBlock(const TVORLEXParams& Params, TParameterBlock& Block) {
  TNativeParamBlock Native;
  GetNativeBuffer(Params, Native);
  Block.Assign(Native.Definitions(), Native.Buffer());
  // The slots name the native block's copies, which go with it.
  std::string Bytes;
  for (std::size_t Index = 0; Index < Block.Count(); ++Index) {
    if (!IsBlobParameter(Block.Definition(Index)) || Block.IsNull(Index)) continue;
    if (Block.GetBlob(Index, Bytes)) {
      Block.SetBlob(Index, Bytes);
    } else {
      Block.SetNull(Index);
    }
  }
}

void BlockToParams(const TParameterBlock& Block, TVORLEXParams& Params) {
  PutNativeBuffer(Params, TStatementParameters{.Count = Block.Count(),
                                               .Definitions = Block.Definitions().data(),
                                               .Buffer = Block.Values().data(),
                                               .BufferSize = Block.Values().size()});
}

bool ServerProcedure(std::intptr_t Owner, TDataSession* Session, const std::string& ProcedureName,
                     const TParameterBlock& Params, TParameterBlock& Results) {
  Results.Clear();
  auto* Sender = reinterpret_cast<TVORLEXEngine*>(Owner);
  if (!Sender->OnServerProcedure || Session == nullptr) return true;
  TVORLEXSession& Proxy = SessionComponentOf(*Session);
  BlockToParams(Params, Proxy.RemoteParams());
  Sender->OnServerProcedure(Sender, &Proxy, ProcedureName);
  ParamsToBlock(Proxy.RemoteParams(), Results);
  return true;
}

}  // namespace

void RegisterServerProcedureCallback(TVORLEXEngine& Component) {
  Component.DataEngine().SetServerProcedureCallback(reinterpret_cast<std::intptr_t>(&Component),
                                                    ServerProcedure);
}

void TVORLEXSession::TRemoteParamsDeleter::operator()(TVORLEXParams* Params) const {
  delete Params;
}

TVORLEXParams& TVORLEXSession::RemoteParams() {
  if (!FRemoteParams) {
    FRemoteParams.reset(new TVORLEXParams(this));
  }
  return *FRemoteParams;
}

TVORLEXParam* TVORLEXSession::RemoteParamByName(const std::string& Name) {
  return RemoteParams().ParamByName(Name);
}

void TVORLEXSession::CallRemoteProcedure(const std::string& ProcedureName) {
  CheckActive();
  TParameterBlock Sent;
  TParameterBlock Returned;
  ParamsToBlock(RemoteParams(), Sent);
  FHandle->CallRemoteProcedure(ShortString(ProcedureName), Sent, Returned);
  BlockToParams(Returned, RemoteParams());
}

void TVORLEXSession::SendProcedureProgress(const std::string& Status, std::uint16_t PercentDone,
                                           bool& Abort) {
  // Only a server session's component, while the engine runs its
  // procedure, has a client waiting for the progress.
  if (!GetActive() || !FHandedIn || !FHandle->InsideEngine) return;
  if (EngineComponent().GetEngineType() != etServer) return;
  FHandle->DoProcedureProgress(ShortString(Status), PercentDone, Abort);
}

}  // namespace vorlex
