#pragma once

// The rows of the face-part picker: one view per item of a wheel, showing the
// item's thumbnail, a "new" mark for the items the table below names, and
// its price: a coin badge with the amount, a sibling application's icon for
// an item that sibling unlocks, nothing for an owned or free item. The
// special and the skin wheels begin with a "none" row.
//
// Rows are built ahead of time, off the main thread (they are in no window
// then), and handed to the picker as they are.

#include "os/graphics/Image.h"
#include "os/ui/View.h"

#include <cstdint>
#include <memory>
#include <vector>

// Wheels of the picker, in the order of a selection (special, expression,
// eyes, teeth, skin).
inline constexpr int kPickerWheels = 5;
// The pitch of the wheels' rows, and the size of a row's view.
inline constexpr double kItemRowPitch = 57;
inline constexpr double kItemRowWidth = 57;
inline constexpr double kItemRowHeight = 48.45;

// Subview tags of a row: background, thumbnail, price badge, price text,
// coin or gate icon.
enum ItemRowTag : int {
    kRowTagBackground = 0,
    kRowTagThumbnail = 1,
    kRowTagPriceBadge = 2,
    kRowTagPriceText = 3,
    kRowTagIcon = 4,
};

using ItemRowViews = std::vector<std::shared_ptr<os::View>>;

// A price value that is a sibling's gate: what the picker shows for it.
struct SiblingGate {
    int32_t code;             // the price value
    const char* icon;         // the row's gate icon
    const char* suffixKey;    // added to the price text
    const char* promotionKey; // the message of the promotion alert
};

// The gate of a price value, or null for a coin price or 0.
const SiblingGate* siblingGateOf(int32_t price);
// Whether the sibling that opens the gate is installed now.
bool siblingGateOpen(int32_t code);

// Whether the item carries the "new" mark (eyes 13 and teeth 13).
bool isNewItem(int32_t kind, int32_t index);
// Whether the wheel of `kind` begins with a "none" row.
inline bool wheelHasNoneRow(int32_t kind)
{
    return kind == 0 || kind == 4;
}

// The items of the wheel of `kind` (0 to 4), without the "none" row.
int32_t itemCountOfKind(int32_t kind);

// The item's "thumb" picture from its bundle folder, descrambled and
// decoded; null when it cannot be read.
std::shared_ptr<os::Image> loadItemThumbnail(int32_t kind, int32_t index);

// Puts the row's subviews into `row` (which has none) for the item with
// `price`; `thumbnail` may be null (a row without a picture).
void fillItemRowView(os::View& row, int32_t kind, int32_t index, int32_t price, std::shared_ptr<os::Image> thumbnail);

// A "none" row: the background only.
std::shared_ptr<os::View> makeNoneRowView();

// Every row of the wheel of `kind`, with the prices of the item status list.
// May run on any thread.
ItemRowViews makeWheelRows(int32_t kind);
