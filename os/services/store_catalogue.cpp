#include "os/services/store_catalogue.h"

#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/data/property_list.h"
#include "os/services/device_info.h"
#include "os/services/store_errors.h"

namespace os {

const Product* StoreCatalogue::find(std::string_view productIdentifier) const
{
    for (const Product& product : products) {
        if (product.productIdentifier == productIdentifier)
            return &product;
    }
    return nullptr;
}

namespace {

std::string stringAt(const Value& dictionary, std::string_view key, std::string_view fallback = {})
{
    const Value* value = dictionary.get(key);
    return value && value->isString() ? value->asString() : std::string(fallback);
}

std::optional<Decimal> priceOf(const Value* value)
{
    if (!value)
        return std::nullopt;
    std::optional<Decimal> price;
    if (value->isString())
        price = Decimal::parse(value->asString());
    else if (value->isInteger())
        price = Decimal::fromInteger(value->asInteger());
    else if (value->isDecimal())
        price = value->asDecimal();
    else if (value->isReal())
        price = Decimal::fromDouble(value->asReal());
    if (price && price->isNegative())
        return std::nullopt;
    return price;
}

// The text of a per-language dictionary (or a plain string) in `language`,
// else English, else the first one.
std::string localizedText(const Value* texts, std::string_view language)
{
    if (!texts)
        return {};
    if (texts->isString())
        return texts->asString();
    if (!texts->isDictionary())
        return {};
    for (std::string_view key : {language, std::string_view("en")}) {
        if (std::string text = stringAt(*texts, key); !text.empty())
            return text;
    }
    for (const auto& [key, value] : texts->asDictionary()) {
        if (value.isString() && !value.asString().empty())
            return value.asString();
    }
    return {};
}

PriceLocale priceLocaleOf(const Value& entry)
{
    PriceLocale locale;
    locale.identifier = stringAt(entry, "PriceLocale", "en_US@currency=USD");
    if (auto at = locale.identifier.find("currency="); at != std::string::npos)
        locale.currencyCode = locale.identifier.substr(at + 9, 3);
    locale.currencySymbol = stringAt(entry, "CurrencySymbol", "$");
    return locale;
}

// The product of one entry, or the reason it is left out.
std::optional<Product> productOf(const Value& entry, std::string_view language, std::string& fault)
{
    if (!entry.isDictionary()) {
        fault = "not a dictionary";
        return std::nullopt;
    }
    Product product;
    product.productIdentifier = stringAt(entry, "ProductIdentifier");
    product.localizedTitle = localizedText(entry.get("LocalizedTitle"), language);
    if (product.productIdentifier.empty() || product.localizedTitle.empty()) {
        fault = "no identifier or no title";
        return std::nullopt;
    }
    product.localizedDescription = localizedText(entry.get("LocalizedDescription"), language);
    auto price = priceOf(entry.get("Price"));
    if (!price) {
        fault = "no price of 0 or more";
        return std::nullopt;
    }
    product.price = *price;
    const Value* consumable = entry.get("Consumable");
    product.type = consumable && !consumable->toBool(true) ? ProductType::NonConsumable : ProductType::Consumable;
    product.priceLocale = priceLocaleOf(entry);
    return product;
}

}

std::optional<StoreCatalogue> readStoreCatalogue(
    const std::filesystem::path& path, std::string_view language, Error* error)
{
    auto root = readPropertyList(path, error);
    if (!root)
        return std::nullopt;
    const Value* entries = root->get("Products");
    if (!root->isDictionary() || !entries || !entries->isArray()) {
        setError(
            error, storeError(StoreErrorUnknown, "The store catalogue " + path.string() + " has no product list."));
        return std::nullopt;
    }
    StoreCatalogue catalogue;
    size_t index = 0;
    for (const Value& entry : entries->asArray()) {
        std::string fault;
        auto product = productOf(entry, language, fault);
        if (product && catalogue.find(product->productIdentifier))
            fault = "identifier " + product->productIdentifier + " repeated";
        if (!product || !fault.empty())
            log("store catalogue %s: product %zu left out: %s", path.c_str(), index, fault.c_str());
        else
            catalogue.products.push_back(std::move(*product));
        ++index;
    }
    return catalogue;
}

std::optional<StoreCatalogue> loadStoreCatalogue(Error* error)
{
    Bundle bundle = Bundle::main();
    auto path = bundle.pathForResource(StoreCatalogueFileName);
    if (!path) {
        setError(
            error, storeError(StoreErrorUnknown, "The bundle " + bundle.root().string() + " has no store catalogue."));
        return std::nullopt;
    }
    return readStoreCatalogue(*path, devicePreferredLanguage(), error);
}

}
