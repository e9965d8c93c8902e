// facedraw's face parts: the pictures of item folders (as the bundle keeps
// them) put on the drawn face in the places the application uses for its
// first parts set: eyes in eye slot 0, teeth in teeth slot 0, a skin in
// beard slot 0, a special item (beard or hair) in layer slot 1.
#pragma once

#include <string>
#include <vector>

namespace facedraw {

// Puts every folder's item on runtime::currentFace. A folder is told apart
// by its files: "eyebase.dll" eyes, "upper_teeth.dll" teeth, "edpr12.txt"
// with "trsmap.dll" a beard, "edpr12.txt" alone a skin, "edpr11.txt" hair.
// Ensures: true, or false with `error` naming a folder none of these fit or
// whose pictures cannot be read.
// Requires: currentFace set, its GL context current.
bool putItemsOnFace(const std::vector<std::string>& folders, std::string& error);

// Detaches the layers and deletes the item textures putItemsOnFace made.
void removeItemsFromFace();

} // namespace facedraw
