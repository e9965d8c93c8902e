#pragma once

// The files a run of the application leaves behind only when it ends
// abruptly (killed, power lost): temporary files of atomic writes that were
// never renamed, work folders of the face engine and of the sample face's
// unpacking, face packages of syntheses never stored. A new run removes them
// before anything else writes.

namespace app {

// Removes, with one log line each, in the sandbox of this run:
// - in Documents (top level) and Library (all of it), the atomic writer's
//   temporary files (".<name>.<8 letters or digits>") and the side files of
//   streamed writes ("<name>.writing", "<name>.extracting");
// - in tmp, those and the folders "template.*" and "sample-face-*" and the
//   packages "*.data" of syntheses;
// - Documents/face.data, a copy of the first face that nothing reads.
// Requires: nothing of this application writes in the sandbox meanwhile
// (it runs first at launch).
void removeStaleFiles();

}
