#pragma once

// The link fixture on the two-module PLC, with the document state and the
// remembered choices an online operation works on.

#include "document/document_state.h"
#include "online/online_choices.h"
#include "support/core/temp_dir.h"
#include "unit/link/link_fixture.h"

namespace velk::test {

class OnlineTest : public LinkFixture {
  protected:
    OnlineTest() : LinkFixture(TwoModulePlc()) {
        doc.folders.programFolder = dir.path().string();
        doc.folders.userDataFolder = dir.File("user");
    }

    TempDir dir;
    DocumentState doc;
    OnlineChoices choices;
};

}  // namespace velk::test
