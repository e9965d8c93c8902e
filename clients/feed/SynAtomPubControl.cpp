/*
 * Defines the publishing control and keeps its draft flag as a child element, not as a field, so
 * reading and setting the flag go through the extension children.
 */
#include "clients/feed/SynAtomPubControl.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/feed_text.h"

SYN_DEFINE_CLASS(SynAtomPubControl, SynObject,
    {.ns = SynNamespaces::AtomPub,
        .localName = "control",
        .children = {synChild<SynAtomPubDraft>()},
        .defaultServiceVersion = "2.0"})

std::shared_ptr<SynAtomPubControl> SynAtomPubControl::atomPubControl()
{
    auto control = object();
    control->setNamespaces(SynStringDictionary{{"app", std::string(SynNamespaces::AtomPub.uri)}});
    return control;
}

std::shared_ptr<SynAtomPubControl> SynAtomPubControl::atomPubControlWithIsDraft(bool isDraft)
{
    auto control = atomPubControl();
    control->setIsDraft(isDraft);
    return control;
}

bool SynAtomPubControl::isDraft() const
{
    // A missing draft child and one without text both read as false.
    auto draft = objectForExtension<SynAtomPubDraft>();
    auto text = draft ? draft->stringValue() : std::nullopt;
    return text && feed_text::equalsIgnoringCase(*text, "yes");
}

void SynAtomPubControl::setIsDraft(bool isDraft)
{
    // The class is passed separately because a null object cannot tell which child is to be
    // removed.
    setObjectForExtensionClass(
        isDraft ? SynAtomPubDraft::valueWithString("yes") : nullptr, SynAtomPubDraft::staticClass());
}
