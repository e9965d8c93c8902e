/*
 * Builds the item rows of the picker's wheels. makeWheelRows looks up the price and thumbnail of
 * each item of a kind and lets fillItemRowView add the pictures to a row of fixed size. The price
 * has two meanings: a few codes stand for a sibling app that gates the item, and other values
 * above 0 are coins. A thumbnail that cannot be loaded is a null image, and the row is built all
 * the same.
 */
#include "display/item_rows.h"

#include "app/kit/sibling_links.h"
#include "app/state/ZuTCommonParts.h"
#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/item_files.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>

namespace {

constexpr SiblingGate kGates[] = {
    {kPriceLockedRuskwell, "icon_rs.png", "RS", "get RS"},
    {kPriceLockedTolvaric, "icon_tz.png", "TZ", "get TZ"},
    {kPriceLockedQuorvane, "icon_qv.png", "QV", "get QV"},
};

struct NewItem {
    int32_t kind;
    int32_t index;
};
constexpr NewItem kNewItems[] = {{kItemKindEyes, 13}, {kItemKindTeeth, 13}};

const os::Rect kBackgroundFrame{3, 0, 57, kItemRowHeight};
const os::Rect kThumbnailFrame{7.275, 0, 48.45, 48.45};
const os::Rect kNewMarkFrame{10.125, 37.4, 42.75, 8.55};
const os::Rect kPriceFrame{11, 2, 24, 12};
const os::Rect kCoinFrame{37, 0, 20, 20};
// The gate icon spans x 31 to 57 and the coin 37 to 57; they can overlap and share a tag because a
// row gets at most one of them.
const os::Rect kGateIconFrame{31, 0, 26, 26};

std::shared_ptr<os::ImageView> addImage(
    os::View& row, os::Rect frame, std::shared_ptr<os::Image> image, std::optional<int> tag)
{
    auto view = std::make_shared<os::ImageView>(frame);
    view->setImage(std::move(image));
    // A tag also makes the picture fill its frame with its proportions kept; an untagged one stays
    // in the view's default mode.
    if (tag) {
        view->setTag(*tag);
        view->setContentMode(os::ContentMode::ScaleAspectFill);
    }
    row.addSubview(view);
    return view;
}

std::shared_ptr<os::View> emptyRow()
{
    return std::make_shared<os::View>(os::Rect{0, 0, kItemRowWidth, kItemRowHeight});
}

} // namespace

const SiblingGate* siblingGateOf(int32_t price)
{
    const auto* gate = std::find_if(std::begin(kGates), std::end(kGates), [&](auto& g) { return g.code == price; });
    // Null marks an ordinary price. Otherwise the pointer leads into the constant table and stays
    // valid.
    return gate == std::end(kGates) ? nullptr : gate;
}

bool siblingGateOpen(int32_t code)
{
    switch (code) {
    case kPriceLockedRuskwell:
        return app::ruskwellInstalled();
    case kPriceLockedTolvaric:
        return app::tolvaricInstalled();
    case kPriceLockedQuorvane:
        return app::quorvaneInstalled();
    default:
        // A code outside the table counts as closed.
        return false;
    }
}

bool isNewItem(int32_t kind, int32_t index)
{
    return std::any_of(std::begin(kNewItems), std::end(kNewItems),
        [&](auto& item) { return item.kind == kind && item.index == index; });
}

int32_t itemCountOfKind(int32_t kind)
{
    // The extra argument picks the overload that takes the counts, so this does not call itself.
    return ::itemCountOfKind(faceItemCounts, kind);
}

std::shared_ptr<os::Image> loadItemThumbnail(int32_t kind, int32_t index)
{
    const auto folder = app::ItemCatalog::getItemDirPath(kind, index);
    const auto path = folder ? os::Bundle::main().pathForResource("thumb", "dll", *folder) : std::nullopt;
    if (!path)
        return nullptr;
    int32_t length = 0;
    uint8_t* bytes = runtime::readWholeScrambledItemFile(path->c_str(), &length);
    if (!bytes)
        return nullptr;
    auto image = os::Image::fromData(std::span<const uint8_t>(bytes, size_t(length)));
    // Freed before the image is checked, so a failed decoding releases the bytes too.
    runtime::zuFree(bytes);
    if (!image)
        os::log("the item thumbnail %s cannot be decoded", path->c_str());
    return image;
}

void fillItemRowView(os::View& row, int32_t kind, int32_t index, int32_t price, std::shared_ptr<os::Image> thumbnail)
{
    // The frames overlap, so the background goes in first and the price badge before its number.
    addImage(row, kBackgroundFrame, os::Image::named("item_bg.png"), kRowTagBackground);
    addImage(row, kThumbnailFrame, std::move(thumbnail), kRowTagThumbnail);
    if (isNewItem(kind, index))
        addImage(row, kNewMarkFrame, os::Image::named("item_new.png"), std::nullopt);
    // Gate codes are tried first, so that one is not printed as a number of coins. A price of 0
    // gets neither icon nor badge.
    if (const SiblingGate* gate = siblingGateOf(price)) {
        addImage(row, kGateIconFrame, os::Image::named(gate->icon), kRowTagIcon);
    } else if (price > 0) {
        addImage(row, kPriceFrame, os::Image::named("bg_price.png"), kRowTagPriceBadge);
        auto label = std::make_shared<os::Label>(kPriceFrame);
        label->setTag(kRowTagPriceText);
        label->setTextColor({1, 1, 1, 1});
        label->setTextAlignment(os::TextAlignment::Center);
        label->setFont(os::Font::systemFont(11));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(4);
        // The longest 32-bit value, -2147483648, takes 11 characters and the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%d", price);
        label->setText(text);
        row.addSubview(label);
        addImage(row, kCoinFrame, os::Image::named("icon_coin.png"), kRowTagIcon);
    }
}

std::shared_ptr<os::View> makeNoneRowView()
{
    auto row = emptyRow();
    addImage(*row, kBackgroundFrame, os::Image::named("item_bg.png"), kRowTagBackground);
    return row;
}

ItemRowViews makeWheelRows(int32_t kind)
{
    ItemRowViews rows;
    // With a none row in front, item i stands at row i + 1, otherwise at row i.
    if (wheelHasNoneRow(kind))
        rows.push_back(makeNoneRowView());
    const int32_t count = itemCountOfKind(kind);
    // A negative count would become a huge size_t; it is held at 0 here, and the loop below then
    // adds nothing.
    rows.reserve(rows.size() + size_t(std::max(count, 0)));
    for (int index = 0; index < count; ++index) {
        auto row = emptyRow();
        fillItemRowView(
            *row, kind, index, app::ItemCatalog::getFacePartsItemPrice(kind, index), loadItemThumbnail(kind, index));
        rows.push_back(std::move(row));
    }
    return rows;
}
