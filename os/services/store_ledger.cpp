#include "os/services/store_ledger.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/data/damaged_file.h"
#include "os/data/property_list.h"
#include "os/data/sandbox.h"

#include <cerrno>

namespace os {

std::filesystem::path storeLedgerPath()
{
    return libraryDirectory() / "StoreLedger.plist";
}

namespace {

Value encode(const LedgerRecord& record, bool purchase)
{
    Dictionary entry{
        {"transactionIdentifier", record.transactionIdentifier},
        {"productIdentifier", record.productIdentifier},
        {"quantity", record.quantity},
        {"date", record.date},
        {"state", static_cast<int64_t>(record.state)},
    };
    if (purchase)
        entry.set("type", record.type == ProductType::NonConsumable ? "nonConsumable" : "consumable");
    if (record.state == TransactionState::Failed) {
        entry.set("errorCode", record.errorCode);
        entry.set("errorDescription", record.errorDescription);
    }
    if (record.state == TransactionState::Restored) {
        entry.set("originalTransactionIdentifier", record.originalTransactionIdentifier);
        entry.set("originalDate", record.originalDate);
    }
    return entry;
}

const std::string* stringField(const Value& entry, std::string_view key)
{
    const Value* value = entry.get(key);
    return value && value->isString() && !value->asString().empty() ? &value->asString() : nullptr;
}

std::optional<LedgerRecord> decode(const Value& entry)
{
    const std::string* identifier = stringField(entry, "transactionIdentifier");
    const std::string* product = stringField(entry, "productIdentifier");
    const Value* quantity = entry.get("quantity");
    const Value* date = entry.get("date");
    const Value* state = entry.get("state");
    if (!identifier || !product || !quantity || !quantity->isInteger() || quantity->asInteger() < 1 || !date ||
        !date->isDate() || !state || !state->isInteger() || state->asInteger() < 1 || state->asInteger() > 3)
        return std::nullopt;
    LedgerRecord record;
    record.transactionIdentifier = *identifier;
    record.productIdentifier = *product;
    record.quantity = quantity->asInteger();
    record.date = date->asDate();
    record.state = static_cast<TransactionState>(state->asInteger());
    if (const std::string* type = stringField(entry, "type"); type && *type == "nonConsumable")
        record.type = ProductType::NonConsumable;
    if (record.state == TransactionState::Failed) {
        record.errorCode = entry.get("errorCode") ? entry.get("errorCode")->toInteger() : 0;
        if (const std::string* text = stringField(entry, "errorDescription"))
            record.errorDescription = *text;
    }
    if (record.state == TransactionState::Restored) {
        const std::string* original = stringField(entry, "originalTransactionIdentifier");
        const Value* originalDate = entry.get("originalDate");
        if (!original || !originalDate || !originalDate->isDate())
            return std::nullopt;
        record.originalTransactionIdentifier = *original;
        record.originalDate = originalDate->asDate();
    }
    return record;
}

bool decodeList(const Value& root, std::string_view key, std::vector<LedgerRecord>& records)
{
    const Value* list = root.get(key);
    if (!list)
        return true;
    if (!list->isArray())
        return false;
    for (const Value& entry : list->asArray()) {
        if (auto record = decode(entry))
            records.push_back(std::move(*record));
        else
            log("store ledger: a record of \"%.*s\" is unreadable and left out: %s", static_cast<int>(key.size()),
                key.data(), entry.description().c_str());
    }
    return true;
}

}

std::optional<StoreLedger> loadStoreLedger(Error* error)
{
    auto path = storeLedgerPath();
    Error readError;
    auto bytes = readFile(path, &readError);
    if (!bytes) {
        if (readError.domain == FileErrorDomain && readError.code == ENOENT)
            return StoreLedger{};
        setError(error, readError);
        return std::nullopt;
    }
    Error parseError;
    auto root =
        parsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &parseError);
    StoreLedger ledger;
    if (!root) {
        moveDamagedFileAside(path, "store ledger", parseError.localizedDescription());
        return ledger;
    }
    if (!root->isDictionary() || !decodeList(*root, "purchases", ledger.purchases) ||
        !decodeList(*root, "unfinished", ledger.unfinished)) {
        moveDamagedFileAside(path, "store ledger", "not a ledger");
        return StoreLedger{};
    }
    return ledger;
}

bool saveStoreLedger(const StoreLedger& ledger, Error* error)
{
    Array purchases;
    for (const LedgerRecord& record : ledger.purchases)
        purchases.push_back(encode(record, true));
    Array unfinished;
    for (const LedgerRecord& record : ledger.unfinished)
        unfinished.push_back(encode(record, false));
    Dictionary root{{"purchases", std::move(purchases)}, {"unfinished", std::move(unfinished)}};
    return writePropertyList(storeLedgerPath(), root, PropertyListFormat::Binary, error);
}

}
