#pragma once

#include "os/core/Error.h"
#include "os/services/store_catalogue.h"

#include <memory>
#include <string>
#include <vector>

// Asks the local store for products by identifier. The answer comes on the
// main run loop, after start() returned.

namespace os {

class ProductsRequest;

struct ProductsResponse {
    std::vector<Product> products;                      // in the catalogue's order
    std::vector<std::string> invalidProductIdentifiers; // asked for, not sold
};

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsReceived(ProductsRequest&, const ProductsResponse&) = 0;
    // The catalogue could not be read; no response follows.
    virtual void requestFailed(ProductsRequest&, const Error&) { }
};

class ProductsRequest : public std::enable_shared_from_this<ProductsRequest> {
public:
    // Each identifier is asked for once, however often it is listed.
    static std::shared_ptr<ProductsRequest> create(std::vector<std::string> productIdentifiers);

    const std::vector<std::string>& productIdentifiers() const { return m_identifiers; }

    // Not owned. Main thread.
    void setDelegate(ProductsRequestDelegate* delegate) { m_delegate = delegate; }
    ProductsRequestDelegate* delegate() const { return m_delegate; }

    // Reads the catalogue on the main run loop and answers the delegate
    // there. The request keeps itself alive until it answered. Starting it
    // again while it runs does nothing.
    void start();
    // No answer reaches the delegate after this.
    void cancel() { m_delegate = nullptr; }

private:
    explicit ProductsRequest(std::vector<std::string> identifiers)
        : m_identifiers(std::move(identifiers))
    {
    }
    void answer();

    std::vector<std::string> m_identifiers;
    ProductsRequestDelegate* m_delegate = nullptr;
    bool m_running = false;
};

}
