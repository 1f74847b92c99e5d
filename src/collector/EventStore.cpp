#include "collector/EventStore.h"

#include "collector/ClickHouseStore.h"
#include "collector/SqliteStore.h"

namespace Quarrow::Collector {

std::unique_ptr<EventStore> OpenStore(const std::string& spec) {
    if (spec.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteStore>(spec.substr(7));
    if (spec.rfind("clickhouse://", 0) == 0) return std::make_unique<ClickHouseStore>(ParseClickHouseUrl(spec));
    throw StoreError("unknown store \"" + spec + "\": give sqlite:PATH or clickhouse://HOST:PORT/DB");
}

}
