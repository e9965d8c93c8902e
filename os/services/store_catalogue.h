#pragma once

#include "os/core/Decimal.h"
#include "os/core/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The local store's catalogue: the products it sells, read from the file
// "StoreCatalog.plist" at the root of the application's bundle (made by the
// bundle generator from resources/store). An XML or binary property list:
//
//   { "Products": [
//       { "ProductIdentifier": "org.vesperine.app.2400coins",
//         "LocalizedTitle": { "en": "2400 Coins", "ja": "..." },
//         "LocalizedDescription": { "en": "...", "ja": "..." },   optional
//         "Price": "0.99",                   decimal text (or a number), >= 0
//         "PriceLocale": "en_US@currency=USD",
//         "CurrencySymbol": "$",
//         "Consumable": true },              false: bought once for good
//       ... ] }
//
// Texts are taken in the user's preferred language, else English, else the
// first there is. A product entry that breaks these rules (no identifier,
// no title, a price that is no number or below 0, a repeated identifier)
// is left out with a log line; the others stay on sale.

namespace os {

inline constexpr std::string_view StoreCatalogueFileName = "StoreCatalog.plist";

struct PriceLocale {
    std::string identifier;     // "en_US@currency=USD"
    std::string currencyCode;   // "USD", from the identifier
    std::string currencySymbol; // "$"
};

enum class ProductType { Consumable, NonConsumable };

struct Product {
    std::string productIdentifier;
    std::string localizedTitle;
    std::string localizedDescription;
    Decimal price;
    PriceLocale priceLocale;
    ProductType type = ProductType::Consumable;
};

struct StoreCatalogue {
    std::vector<Product> products; // in the file's order

    // Null when the catalogue has no such product.
    const Product* find(std::string_view productIdentifier) const;
};

// Reads the catalogue at `path`, titles in `language` where the entry has
// them. Fails (nullopt, error) when the file cannot be read or holds no
// dictionary with a "products" array.
std::optional<StoreCatalogue> readStoreCatalogue(
    const std::filesystem::path& path, std::string_view language, Error* error = nullptr);

// The main bundle's catalogue in the user's preferred language.
std::optional<StoreCatalogue> loadStoreCatalogue(Error* error = nullptr);

}
