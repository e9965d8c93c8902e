/*
 * Runs the shared round-trip check once for each registered class that makes a SynObject, as a
 * separate parameterized test, and checks that the registry finds its classes again by name. The
 * class list is taken from the registry itself, so a class added to the registration table gets
 * its test without a change here. Both paths call registerFeedClasses first, since neither may
 * count on the other having run.
 */
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/feed_round_trip_test.h"

#include <gtest/gtest.h>

namespace {

std::vector<const SynClass*> registeredElementClasses()
{
    // This function supplies the test parameters, so it runs while the tests are being set up,
    // before the body of any test; the registry has to be filled here.
    registerFeedClasses();
    std::vector<const SynClass*> classes;
    for (const SynClass* cls : SynClassRegistry::shared().classes()) {
        // The cast is tried on a throwaway object: a class whose objects do not derive from
        // SynObject gives null and is left out, because expectRoundTrip works on a SynObject.
        if (dynamic_cast<SynObject*>(cls->make().get()))
            classes.push_back(cls);
    }
    return classes;
}

SynStringDictionary everyNamespace()
{
    // The empty prefix makes Atom the default namespace, and the loop adds the others under their
    // own prefixes, so that elements and attributes from these namespaces can be written with a
    // declared prefix.
    SynStringDictionary namespaces{{"", std::string(SynNamespaces::Atom.uri)}};
    for (const SynNamespace& ns : {SynNamespaces::AtomPub, SynNamespaces::OpenSearch, SynNamespaces::Common,
             SynNamespaces::Batch, SynNamespaces::AccessControl, SynNamespaces::GeoRSS, SynNamespaces::W3CGeo,
             SynNamespaces::GML, SynNamespaces::MediaRSS, SynNamespaces::VideoSite})
        namespaces.set(ns.prefix, ns.uri);
    return namespaces;
}

// Every registered element class passes the round trip.
class RegisteredClassRoundTrip : public testing::TestWithParam<const SynClass*> { };

TEST_P(RegisteredClassRoundTrip, WritesParsesBackEqualAndWritesTheSameText)
{
    expectRoundTrip(*GetParam(), everyNamespace());
}

// The class name becomes the last part of the test name, so a failure shows the class at once.
// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FeedClasses, RegisteredClassRoundTrip, testing::ValuesIn(registeredElementClasses()),
    [](const auto& info) { return info.param->name(); });

TEST(FeedClasses, NamesAreUniqueAndFound)
{
    registerFeedClasses();
    const auto& registry = SynClassRegistry::shared();
    // Two classes sharing one name would fail here: a lookup by that name gives back one pointer,
    // which cannot equal both.
    for (const SynClass* cls : registry.classes())
        EXPECT_EQ(registry.classNamed(cls->name()), cls);
}

}
