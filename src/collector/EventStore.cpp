/*
 * Chooses the store class by the prefix of the address: the SQLite path is what follows "sqlite:",
 * while a ClickHouse address is parsed whole.
 */
#include "collector/EventStore.h"

#include "collector/ClickHouseStore.h"
#include "collector/SqliteStore.h"

namespace Quarrow::Collector {

std::unique_ptr<EventStore> OpenStore(const std::string& address) {
    if (address.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteStore>(address.substr(7));
    if (address.rfind("clickhouse://", 0) == 0) return std::make_unique<ClickHouseStore>(ParseClickHouseUrl(address));
    throw StoreError("unknown store \"" + address + "\": give sqlite:PATH or clickhouse://HOST:PORT/DB");
}

}
