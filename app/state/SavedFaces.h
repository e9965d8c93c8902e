#pragma once

// The saved faces: the table of face names in Documents
// ("ModelDataTable.plist", index 0 the sample face), their packages,
// thumbnails, selection files and plate caches, and the sample face
// unpacked at launch. The table is guarded by a mutex: the synthesis
// worker adds faces while the main thread reads them. ZuTCommonParts is its
// facade.

#include "os/graphics/Image.h"
#include <memory>
#include <string>
#include <vector>

namespace app {

class SavedFaces {
public:
    static std::string tableFilePath();
    // Loads the saved-face table ("ModelDataTable.plist"), or creates it as
    // ["1", "sample_face"]. A table that cannot be read is set aside and
    // rebuilt from the face packages found in Documents.
    static void checkModelDataTable();
    static int getModelNum();
    // The table's names; index 0 is the sample face.
    static std::vector<std::string> savedFaceTable();
    // Empty for an index outside the table.
    static std::string getModelNameAtIndex(int index);
    // Documents + "/" + name; empty for an index outside the table.
    static std::string getModelPathAtIndex(int index);
    static void addToModelDataTable(const std::string& name);
    // Deletes the face's package, thumbnail, selection file and plate
    // caches and removes it from the table. The sample face (index 0) and
    // indexes outside the table are refused.
    static void deleteFaceAtIndex(int index);
    // Launch: unpacks the sample face and its thumbnail (once), loads the
    // table, reads the sample face's selection into currentPartsSelection
    // and detects the siblings. Returns the sample face's Documents path
    // without extension, the face on display at launch.
    static std::string initFaceSettings();
    // The 64 x 64 masked thumbnail of face `index` of `table`; a thumbnail
    // that is not yet 64 x 64 is cut out and stored (PNG bytes in its ".jpg"
    // file). A face whose thumbnail cannot be loaded gets the sample face's
    // picture, which is not written into that face's file.
    static std::shared_ptr<os::Image> getThumbImageUpdated(int index, const std::vector<std::string>& table);
    static void updateModelDataTable();

    // Tests: forgets the loaded table.
    static void forgetSavedFaceState();
};

}
