// Every class of the feed client, entered into the shared registry at
// start-up: by name, and the entry and feed classes by kind.
#include "clients/feed/SynACLElements.h"
#include "clients/feed/SynAtomPubControl.h"
#include "clients/feed/SynAtomServiceDocument.h"
#include "clients/feed/SynBatchElements.h"
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynContactElements.h"
#include "clients/feed/SynEntryACL.h"
#include "clients/feed/SynEventElements.h"
#include "clients/feed/SynFeedLink.h"
#include "clients/feed/SynGeo.h"
#include "clients/feed/SynLink.h"
#include "clients/feed/SynNameElements.h"
#include "clients/feed/SynPropertyElements.h"

#include <mutex>

namespace {

using ClassOf = const SynClass& (*)();

// In the order of their Parts: object model, constructs, Atom and friends,
// links and categories, common-namespace elements, geo, service document,
// entry and feed bases, access rules.
constexpr ClassOf FeedClasses[] = {
    &SynObject::staticClass,
    &SynAttribute::staticClass,
    &SynValueConstruct::staticClass,
    &SynValueElementConstruct::staticClass,
    &SynImplicitValueConstruct::staticClass,
    &SynNameValueConstruct::staticClass,
    &SynBoolValueConstruct::staticClass,
    &SynTextConstruct::staticClass,
    &SynEntryContent::staticClass,
    &SynPerson::staticClass,
    &SynPersonName::staticClass,
    &SynPersonEmail::staticClass,
    &SynPersonURI::staticClass,
    &SynGenerator::staticClass,
    &SynAtomID::staticClass,
    &SynAtomPublishedDate::staticClass,
    &SynAtomUpdatedDate::staticClass,
    &SynAtomTitle::staticClass,
    &SynAtomSubtitle::staticClass,
    &SynAtomSummary::staticClass,
    &SynAtomRights::staticClass,
    &SynAtomContent::staticClass,
    &SynAtomAuthor::staticClass,
    &SynAtomContributor::staticClass,
    &SynAtomIcon::staticClass,
    &SynAtomLogo::staticClass,
    &SynAtomPubEditedDate::staticClass,
    &SynAtomPubDraft::staticClass,
    &SynAtomPubControl::staticClass,
    &SynResourceID::staticClass,
    &SynOpenSearchTotalResults::staticClass,
    &SynOpenSearchStartIndex::staticClass,
    &SynOpenSearchItemsPerPage::staticClass,
    &SynETagAttribute::staticClass,
    &SynFieldsAttribute::staticClass,
    &SynKindAttribute::staticClass,
    &SynBatchID::staticClass,
    &SynBatchOperation::staticClass,
    &SynBatchStatus::staticClass,
    &SynBatchInterrupted::staticClass,
    &SynLink::staticClass,
    &SynCategory::staticClass,
    &SynFeedLink::staticClass,
    &SynEntryLink::staticClass,
    &SynComment::staticClass,
    &SynEmail::staticClass,
    &SynIM::staticClass,
    &SynPhoneNumber::staticClass,
    &SynPostalAddress::staticClass,
    &SynStructuredPostalAddress::staticClass,
    &SynPostalAddressAgent::staticClass,
    &SynPostalAddressCity::staticClass,
    &SynPostalAddressCountry::staticClass,
    &SynPostalAddressFormattedAddress::staticClass,
    &SynPostalAddressHouseName::staticClass,
    &SynPostalAddressNeighborhood::staticClass,
    &SynPostalAddressPOBox::staticClass,
    &SynPostalAddressPostCode::staticClass,
    &SynPostalAddressRegion::staticClass,
    &SynPostalAddressStreet::staticClass,
    &SynPostalAddressSubregion::staticClass,
    &SynName::staticClass,
    &SynNameElement::staticClass,
    &SynNameAdditional::staticClass,
    &SynNameFamily::staticClass,
    &SynNameFull::staticClass,
    &SynNameGiven::staticClass,
    &SynNamePrefix::staticClass,
    &SynNameSuffix::staticClass,
    &SynOrganization::staticClass,
    &SynOrganizationName::staticClass,
    &SynOrgDepartment::staticClass,
    &SynOrgJobDescription::staticClass,
    &SynOrgSymbol::staticClass,
    &SynOrgTitle::staticClass,
    &SynWhen::staticClass,
    &SynWhere::staticClass,
    &SynWho::staticClass,
    &SynAttendeeStatus::staticClass,
    &SynAttendeeType::staticClass,
    &SynRating::staticClass,
    &SynMoney::staticClass,
    &SynGeoPt::staticClass,
    &SynExtendedProperty::staticClass,
    &SynCustomProperty::staticClass,
    &SynDeleted::staticClass,
    &SynGeo::staticClass,
    &SynGeoRSSPoint::staticClass,
    &SynGeoRSSWhere::staticClass,
    &SynGeoW3CPoint::staticClass,
    &SynGeoRSSFeatureName::staticClass,
    &SynGeoRSSRadius::staticClass,
    &SynAtomServiceDocument::staticClass,
    &SynAtomWorkspace::staticClass,
    &SynAtomCollection::staticClass,
    &SynAtomCategoryGroup::staticClass,
    &SynAtomAccept::staticClass,
    &SynEntryBase::staticClass,
    &SynFeedBase::staticClass,
    &SynACLScope::staticClass,
    &SynACLRoleBase::staticClass,
    &SynACLRole::staticClass,
    &SynACLAdditionalRole::staticClass,
    &SynACLKeyedRole::staticClass,
    &SynEntryACL::staticClass,
    &SynFeedACL::staticClass,
};

}

// Fills the shared registry from the FeedClasses table, and may be called from more than one place
// or thread: the tests call it in two places, and the work is done just once. A class becomes
// known to the registry here through its line in the table, so a new feed class needs its
// staticClass added there. Nothing runs at program load by itself; code that looks classes up in
// the registry must call this function first. After the first successful call, further calls
// return without touching the registry.
void registerFeedClasses()
{
    static std::once_flag once;
    // A second thread that arrives while the first is still registering waits here until the
    // lambda is done, so when the function returns the whole set is in place. If the lambda
    // throws, the flag stays unset, the exception reaches the caller and the next call runs the
    // lambda again from its start. Code reached from inside the lambda must not call
    // registerFeedClasses itself, because it would wait on the same flag.
    std::call_once(once, [] {
        SynClassRegistry& registry = SynClassRegistry::shared();
        // The entry base, the feed base and the service document are given to the registry by
        // role, each through a setter of its own. The same three classes also stand in
        // FeedClasses, so they are part of the general list as well; taking one out of the table
        // would leave its role set but drop it from the list handed to addClasses.
        registry.setEntryBaseClass(SynEntryBase::staticClass());
        registry.setFeedBaseClass(SynFeedBase::staticClass());
        registry.setServiceDocumentClass(SynAtomServiceDocument::staticClass());
        std::vector<const SynClass*> classes;
        // The table holds addresses of functions, which are compile-time constants, so the classes
        // are asked for here and not while the program's statics are being set up. Only the
        // address of each returned SynClass is kept in the vector, so staticClass must return a
        // reference to an object that stays alive after the call, not to a temporary.
        for (ClassOf cls : FeedClasses)
            classes.push_back(&cls());
        // The classes go over in a single call, in table order, after the three roles have been
        // set. The vector is local to the lambda and holds pointers only; the SynClass objects
        // themselves are not owned by it.
        registry.addClasses(classes);
    });
}
