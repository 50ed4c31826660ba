// The mock advertisement modal's content without drawing: whether it is
// shown (the mock host has a request pending), its title and the buttons
// of the pending kind with their ids, labels and answers to the bridge.
#pragma once

#include <stdint.h>

typedef struct MockAdButton {
  const char* id;
  const char* label;
  int32_t answer;  // PLATFORM_MOCK_* button of platform_mock.h
} MockAdButton;

enum { MOCK_AD_BUTTON_CAP = 4 };

typedef struct MockAdModal {
  bool shown;
  bool rewarded;
  const char* title;
  const char* note;  // null for interstitials
  int32_t button_count;
  MockAdButton button[MOCK_AD_BUTTON_CAP];
} MockAdModal;

MockAdModal mock_ad_modal(void);
// A button pressed: answers the bridge (status line, result) and closes.
bool mock_ad_press(const MockAdButton* button);

// Builds the modal into the open UI frame while an ad is pending (above
// every screen); a button press answers the bridge and closes it.
struct qv_ui_context;
void mock_ad_modal_build(struct qv_ui_context* ui, bool interactive);
