#pragma once

// Between the files of ZuTCommonParts: each topic forgets its process-wide
// state when a test asks for a fresh start.

void forgetCatalogState();
void forgetSavedFaceState();
void forgetCoinState();
void forgetSiblingState();
void forgetStoreState();
