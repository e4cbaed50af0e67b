// The event types of the dataset services: progress of long engine
// operations (plain and stepped), their log lines, the question asked
// before data is lost, the failure of one cached change, and the library's
// hook for applying one change by hand.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "engine/components/dataset/update_codings.h"
#include "engine/sql/model/sql_enums.h"
#include "platform/data/data_types.h"

namespace vorlex {

class TDataSet;
class TObject;
class TVORLEXRecord;

using TProgressEvent = std::function<void(TObject* Sender, std::uint16_t PercentDone)>;
using TSteppedProgressEvent =
    std::function<void(TObject* Sender, const std::string& Step, std::uint16_t PercentDone)>;
using TLogEvent = std::function<void(TObject* Sender, const std::string& LogMessage)>;
using TDataLostEvent =
    std::function<void(TObject* Sender, TDataLossCause Cause, const std::string& ContextInfo,
                       bool& Continue, bool& StopAsking)>;
using TCachedUpdateErrorEvent =
    std::function<void(TObject* Sender, TVORLEXRecord* CurrentRecord, const std::exception& E,
                       TUpdateType UpdateType, TUpdateAction& Action)>;
using TUpdateRecordEvent =
    std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;

}  // namespace vorlex
