#include "os/services/ProductsRequest.h"

#include "os/core/Thread.h"

#include <algorithm>

namespace os {

std::shared_ptr<ProductsRequest> ProductsRequest::create(std::vector<std::string> productIdentifiers)
{
    std::vector<std::string> unique;
    for (auto& identifier : productIdentifiers) {
        if (std::find(unique.begin(), unique.end(), identifier) == unique.end())
            unique.push_back(std::move(identifier));
    }
    return std::shared_ptr<ProductsRequest>(new ProductsRequest(std::move(unique)));
}

void ProductsRequest::start()
{
    if (m_running)
        return;
    m_running = true;
    performOnMainThread([self = shared_from_this()] { self->answer(); }, false);
}

void ProductsRequest::answer()
{
    m_running = false;
    Error error;
    auto catalogue = loadStoreCatalogue(&error);
    if (!catalogue) {
        if (m_delegate)
            m_delegate->requestFailed(*this, error);
        return;
    }
    ProductsResponse response;
    for (const Product& product : catalogue->products) {
        if (std::find(m_identifiers.begin(), m_identifiers.end(), product.productIdentifier) != m_identifiers.end())
            response.products.push_back(product);
    }
    for (const std::string& identifier : m_identifiers) {
        if (!catalogue->find(identifier))
            response.invalidProductIdentifiers.push_back(identifier);
    }
    if (m_delegate)
        m_delegate->productsReceived(*this, response);
}

}
