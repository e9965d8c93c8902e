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

// The product of one entry, or the reason it is left out.
std::optional<Product> productOf(
    const Value& entry, const PriceLocale& locale, std::string_view language, std::string& fault)
{
    if (!entry.isDictionary()) {
        fault = "not a dictionary";
        return std::nullopt;
    }
    Product product;
    product.productIdentifier = stringAt(entry, "identifier");
    product.localizedTitle = stringAt(entry, "title");
    if (product.productIdentifier.empty() || product.localizedTitle.empty()) {
        fault = "no identifier or no title";
        return std::nullopt;
    }
    if (const Value* titles = entry.get("titles")) {
        if (std::string title = stringAt(*titles, language); !title.empty())
            product.localizedTitle = title;
    }
    product.localizedDescription = stringAt(entry, "description");
    auto price = priceOf(entry.get("price"));
    if (!price) {
        fault = "no price of 0 or more";
        return std::nullopt;
    }
    product.price = *price;
    std::string type = stringAt(entry, "type", "consumable");
    if (type == "nonConsumable")
        product.type = ProductType::NonConsumable;
    else if (type != "consumable") {
        fault = "unknown type \"" + type + "\"";
        return std::nullopt;
    }
    product.priceLocale = locale;
    return product;
}

}

std::optional<StoreCatalogue> readStoreCatalogue(
    const std::filesystem::path& path, std::string_view language, Error* error)
{
    auto root = readPropertyList(path, error);
    if (!root)
        return std::nullopt;
    const Value* entries = root->get("products");
    if (!root->isDictionary() || !entries || !entries->isArray()) {
        setError(
            error, storeError(StoreErrorUnknown, "The store catalogue " + path.string() + " has no product list."));
        return std::nullopt;
    }
    PriceLocale locale{stringAt(*root, "localeIdentifier", "en_US"), stringAt(*root, "currencyCode", "USD"),
        stringAt(*root, "currencySymbol", "$")};
    StoreCatalogue catalogue;
    size_t index = 0;
    for (const Value& entry : entries->asArray()) {
        std::string fault;
        auto product = productOf(entry, locale, language, fault);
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
