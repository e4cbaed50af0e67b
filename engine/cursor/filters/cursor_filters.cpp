// The cursor's filter list: adding, dropping, activating and deactivating
// filters, the questions about them, and the operations that bring the sets
// and the position up to date afterwards.
#include "engine/cursor/filters/cursor_filters.h"

#include <algorithm>

#include "engine/cursor/filterkeys/filter_keys.h"
#include "engine/cursor/filters/own_table_functions.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/remote/remote_filters.h"
#include "engine/expressions/evaluator/in_list_set.h"
#include "engine/expressions/filter/build_filter_expression.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/storage/blobfile/blob_buffer.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Frees its tree on every way out of a scope, a thrown error included. Whoever takes the tree over
// must set Root to null first, or the tree would be freed under its new owner.
struct TTreeHolder {
  TExpToken* Root = nullptr;
  ~TTreeHolder() { FreeExpressionTokens(Root); }
};

}  // namespace

TCursorFilters::TCursorFilters(TCursorIdentity& AIdentity, TFilterOwner& AOwner,
                               TCursorUpkeep& AUpkeep, TIndexTree& ATree, TCursorRecords& ARecords,
                               TCursorNavigation& ANavigation, TFilterKeys& AFilterKeys)
    : Identity(AIdentity),
      Owner(AOwner),
      Upkeep(AUpkeep),
      Tree(ATree),
      Records(ARecords),
      Navigation(ANavigation),
      FilterKeys(AFilterKeys),
      Parser(AIdentity.GetOwner()),
      Verifier(AIdentity.GetOwner()) {}

TCursorFilters::~TCursorFilters() = default;

std::int32_t TCursorFilters::GetPhysicalRecordsUsed() const {
  return Table()->GetPhysicalRecordsUsed();
}

// Adds the cursor's data directory and table name to the error. It must not return: IndexOf and
// FindFilter end in this call with no value to give back.
void TCursorFilters::RaiseFilterError(std::uint16_t Code, const std::string& Message) const {
  RaiseEngineError(Code, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                          .TableName = Identity.GetTableName(),
                          .Message = Message});
}

std::size_t TCursorFilters::IndexOf(const TFilter* Handle) const {
  // Handles are compared, never followed: a stale one simply is not found.
  for (std::size_t i = 0; i < List.size(); ++i)
    if (List[i].get() == Handle) return i;
  RaiseFilterError(VORLEX_NOSUCHFILTER);
}

// --- The list -------------------------------------------------------------------------

TFilter* TCursorFilters::AddFilter(const TFilterSource& Source, TFilterOptions Options,
                                   TFilterTextOptions TextOptions) {
  // The limit is checked before any parsing or server request, so a refused filter leaves nothing
  // to undo.
  if (List.size() >= static_cast<std::size_t>(MaxCursorFilters))
    RaiseFilterError(VORLEX_INTERNALLIMIT);
  // Preparation may evaluate table functions already.
  Owner.UseTableServices();
  // Holds only a tree built here from text. A tree passed in through Source.Tree never enters the
  // holder, so a failure below does not free the caller's tree.
  TTreeHolder Prepared;
  TExpToken* Expression = nullptr;
  if (!Source.Text.empty()) {
    // The parse tree lives only to the end of this block, while the filter expression built from
    // it goes on in Prepared.
    TTreeHolder Parsed;
    Parsed.Root = ParseFilter(Source.Text);
    VerifyFilter(Parsed.Root);
    BindOwnTableFunctions(Parsed.Root, Identity);
    NormalizeFilter(Parsed.Root);
    Prepared.Root = BuildNextFilterExpression(
        Parsed.Root, GetEvaluationHandle(), EvaluateFilterFieldData, Records.GetLocaleID(),
        TextOptions.CaseInsensitive, TextOptions.NoPartialCompare);
    // The builder can also report failure with a null tree, which has to be caught before the IN
    // lists are prepared from it.
    if (Prepared.Root == nullptr)
      RaiseFilterError(VORLEX_INVALIDFILTER, "invalid filter specified");
    PrepareInListSets(Prepared.Root, Records.GetLocaleID());
    Expression = Prepared.Root;
    // The filter has to free a tree built here, whatever the caller's option said. For a tree
    // passed in, the caller's option stands.
    Options.OwnsExpression = true;
  } else if (Source.Tree != nullptr) {
    // Text takes precedence over a ready tree. A callback alone is enough for a filter, and only a
    // source with none of the three is refused.
    Expression = Source.Tree;
    BindOwnTableFunctions(Expression, Identity);
  } else if (Source.Callback == nullptr) {
    RaiseFilterError(VORLEX_INVALIDFILTER, "invalid filter specified");
  }
  // A remote cursor's filter is made on the server first: should that
  // fail, nothing here owns the tree yet.
  std::uint32_t RemoteHandle = 0;
  TOptimizeLevel RemoteLevel = olNone;
  if (Identity.GetIsRemote()) {
    TRemoteFilterRequests& Remote = RemoteFilterRequests(Identity);
    RemoteHandle = Expression != nullptr ? Remote.AddExpressionFilter(RemoteCursor(), Expression,
                                                                      Options, RemoteLevel)
                                         : Remote.AddCallbackFilter(RemoteCursor(), Options);
  }
  auto Filter =
      std::make_unique<TFilter>(*this, Expression, Options, Source.CallbackData, Source.Callback);
  if (RemoteHandle != 0) Filter->SetRemote(RemoteHandle, RemoteLevel);
  // From here the filter owns the prepared tree.
  Prepared.Root = nullptr;
  TFilter* Handle = Filter.get();
  Handle->SetId(++LastFilterId);
  auto At = List.end();
  // Filters that use prior filters stay behind all those that do not. With A, B, P in the list and
  // only P using prior filters, a plain C goes in before P (A, B, C, P), while another one using
  // prior filters goes to the end.
  if (!Options.UsesPriorFilters)
    At = std::find_if(List.begin(), List.end(),
                      [](const auto& Other) { return Other->GetUsesPriorFilters(); });
  List.insert(At, std::move(Filter));
  return Handle;
}

TFilter* TCursorFilters::FindFilter(std::uint32_t Id) const {
  for (const auto& Filter : List) {
    // Id 0 matches no filter, so it ends in the error like an unknown id.
    if (Id != 0 && Filter->GetId() == Id) return Filter.get();
  }
  RaiseFilterError(VORLEX_NOSUCHFILTER);
}

// Runs Body between change detection and the refresh that must follow any change to the filters.
// The order matters: the active flags and the combined set's record count decide whether filter
// keys are wanted, so both are settled before RebuildFilterKeys, and the reposition comes last to
// work with the new set. The table's read lock is released on success and on failure alike.
template <typename TBody>
void TCursorFilters::RunFilterRead(TBody Body) {
  try {
    Upkeep.DetectChanges();
    Body();
    CheckForActiveFilters();
    RebuildFilterBitmap();
    FilterKeys.RebuildFilterKeys();
    Navigation.RepositionCurrentRecord();
  } catch (...) {
    try {
      // The combined set follows what the failure left of the filters;
      // filter keys are left to the next rebuild.
      FilterKeys.FreeFilterKeys();
      CheckForActiveFilters();
      RebuildFilterBitmap();
    } catch (...) {
      // The operation's own failure is the one to report.
    }
    try {
      Table()->ReadUnlockTable();
    } catch (...) {
    }
    // Rethrows the error that Body or the refresh raised, as those from the cleanup above were
    // swallowed in their own handlers.
    throw;
  }
  Table()->ReadUnlockTable();
}

// Drops one filter, or the whole list when Handle is null. Locally the list is changed first, and
// the empty body then leaves RunFilterRead only the refresh to do.
void TCursorFilters::DropFilter(TFilter* Handle) {
  if (Identity.GetIsRemote()) {
    // Looked up before the request, so that an unknown handle raises before the server is asked.
    // The local filter goes only once the request has succeeded, as its remote handle is needed
    // for it.
    const std::size_t At = Handle != nullptr ? IndexOf(Handle) : 0;
    RemoteFilterRequests(Identity).DropFilter(RemoteCursor(),
                                              Handle != nullptr ? Handle->GetRemoteHandle() : 0);
    if (Handle == nullptr)
      DropAllFilters();
    else
      List.erase(List.begin() + static_cast<std::ptrdiff_t>(At));
    CheckForActiveFilters();
    return;
  }
  if (Handle == nullptr)
    DropAllFilters();
  else
    List.erase(List.begin() + static_cast<std::ptrdiff_t>(IndexOf(Handle)));
  RunFilterRead([] {});
}

void TCursorFilters::ActivateFilter(TFilter* Handle) {
  // Called only for its error on an unknown handle, before Handle is followed below.
  if (Handle != nullptr) IndexOf(Handle);
  if (Identity.GetIsRemote()) {
    // Active before the request: the server asks the client's callback
    // filters about records while it activates them.
    if (Handle == nullptr)
      ActivateAllFilters();
    else
      Handle->Activate();
    try {
      FilterExecutionTime = RemoteFilterRequests(Identity).ActivateFilter(
          RemoteCursor(), Handle != nullptr ? Handle->GetRemoteHandle() : 0);
    } catch (...) {
      if (Handle == nullptr)
        DeactivateAllFilters();
      else
        Handle->Deactivate();
      CheckForActiveFilters();
      throw;
    }
    CheckForActiveFilters();
    return;
  }
  RunFilterRead([&] {
    const std::uint32_t Start = OSGetTickCount();
    try {
      if (Handle == nullptr) {
        ActivateAllFilters();
        UpdateAllFilters();
      } else {
        Handle->Activate();
        UpdateFilter(Handle);
      }
    } catch (...) {
      // A filter whose set could not be computed is not active.
      if (Handle == nullptr)
        DeactivateAllFilters();
      else
        Handle->Deactivate();
      // The filter is inactive again by now, so the recovery in RunFilterRead rebuilds the
      // combined set without it.
      throw;
    }
    const std::uint32_t Elapsed = OSCalcElapsedTime(Start, OSGetTickCount());
    // The time covers activating and updating the filters, not the rebuild of the combined set or
    // the reposition after it. Dividing by 1000.0 keeps the fraction: 250 ticks give 0.25, not 0.
    FilterExecutionTime = Elapsed == 0 ? 0.0 : Elapsed / 1000.0;
  });
}

void TCursorFilters::DeactivateFilter(TFilter* Handle) {
  if (Identity.GetIsRemote()) {
    if (Handle != nullptr) IndexOf(Handle);
    RemoteFilterRequests(Identity).DeactivateFilter(
        RemoteCursor(), Handle != nullptr ? Handle->GetRemoteHandle() : 0);
    if (Handle == nullptr)
      DeactivateAllFilters();
    else
      Handle->Deactivate();
    CheckForActiveFilters();
    return;
  }
  // No filter's own set is computed again here. Clearing the active state is enough, as
  // RunFilterRead then rebuilds the combined set from the list.
  if (Handle == nullptr)
    DeactivateAllFilters();
  else
    List[IndexOf(Handle)]->Deactivate();
  RunFilterRead([] {});
}

void TCursorFilters::ResetFilter(TFilter* Handle, void* RecordData, std::uint32_t Context,
                                 pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  // The handle is resolved before RunFilterRead starts, so an unknown one raises without touching
  // the table or the sets.
  TFilter& Filter = *List[IndexOf(Handle)];
  RunFilterRead([&] {
    Filter.ResetFilterExpression(RecordData, Context, FieldCallback, LocaleID);
    UpdateFilter(&Filter);
  });
}

void TCursorFilters::ActivateAllFilters() {
  for (const auto& Filter : List) Filter->Activate();
}

void TCursorFilters::DeactivateAllFilters() {
  for (const auto& Filter : List) Filter->Deactivate();
}

void TCursorFilters::DropAllFilters() {
  List.clear();
  CheckForActiveFilters();
}

// Unlike DropAllFilters, this neither recomputes the combined Active flag nor rebuilds anything.
// It only empties the list, clears FiltersActive and releases the blob scratch buffer.
void TCursorFilters::FreeFilters() {
  List.clear();
  Tree.Filters().FiltersActive = false;
  BlobScratch.reset();
}

// --- Questions ------------------------------------------------------------------------

bool TCursorFilters::CheckForActiveFilters() {
  TRecordFilter& Combined = Tree.Filters();
  // The two flags differ in physical navigation: there Active is true even with no active filter,
  // while FiltersActive is false. Filter keys need both, so code that changes a filter's active
  // state has to come through here before the keys are rebuilt.
  Combined.FiltersActive =
      std::any_of(List.begin(), List.end(), [](const auto& Filter) { return Filter->GetActive(); });
  Combined.Active = Tree.GetIsPhysicalNavigation() || Combined.FiltersActive;
  return Combined.Active;
}

bool TCursorFilters::HasCallbackFilters() const {
  return std::any_of(List.begin(), List.end(), [](const auto& Filter) {
    return Filter->GetActive() && Filter->GetIsCallbackFilter();
  });
}

const TFilter* TCursorFilters::FirstCallbackFilter() const {
  for (const auto& Filter : List)
    if (Filter->GetActive() && Filter->GetIsCallbackFilter()) return Filter.get();
  return nullptr;
}

TOptimizeLevel TCursorFilters::GetFilterOptimizeLevel() const {
  if (List.empty()) return olNone;
  // Folds the levels from left to right, starting from the first filter's own so that a single
  // filter reports its level unchanged. Inactive filters count too.
  TOptimizeLevel Level = List.front()->GetOptimizeLevel();
  for (std::size_t i = 1; i < List.size(); ++i)
    Level = TFilterIndexing::EvaluateAndOptimizeLevels(Level, List[i]->GetOptimizeLevel());
  return Level;
}

// Hands the new callback data to inactive callback filters as well, so that one activated later
// already has it.
void TCursorFilters::CheckCallbacks(std::intptr_t UserData) {
  for (const auto& Filter : List)
    if (Filter->GetIsCallbackFilter()) Filter->SetCallbackData(UserData);
}

}  // namespace vorlex
