// Items: result codes, limits and slots, ids and records running out,
// payments, events, handles across a load, quarantine, encoding order and
// the starting items of a new game.
#include <string.h>

#include <string>

#include "engine/core/hash.h"
#include "game/state/doc_game.h"
#include "game/state/doc_items.h"
#include "game/state/items.h"
#include "game/state/progression.h"
#include "game/state/state.h"
#include "state_support.h"

namespace {

// Each test builds its own containers in the live store, calls the items functions on them, then
// compares result codes, counts and recorded events with worked-out numbers. The fixture resets
// the state first and then hooks in an event log, so a test sees both the stored result and what
// was announced. Containers and entries are reached through handles, which go stale when the store
// is decoded or re-indexed; tests that do so look the container up again by id. Tests that check
// for silence clear the log or the dirty counter after their setup and before the calls under
// test.
class Items : public StateTest {
 protected:
  // The log goes in after the base setup. The payment test, which calls reset_all_state() halfway,
  // installs it again before going on.
  void SetUp() override {
    StateTest::SetUp();
    install_event_log(&log);
  }
  // EXPECT is used because gtest's ASSERT macros need a function returning void. If creation
  // fails, the test is marked failed but goes on with whatever handle was left in c, which starts
  // out zeroed.
  items_container make(uint32_t capacity, uint32_t policy, int kind = ITEMS_KIND_PERSISTENT) {
    items_container c = {0};
    EXPECT_EQ(items_create_container(kind, capacity, policy, &c), ITEMS_OK);
    return c;
  }
  // Slot -1 lets the store choose the slot. The entry handle is not requested here, so tests that
  // need it call items_add directly.
  int add(items_container c, const char* def, int64_t amount, int slot = -1, const char* reason = "loot:test",
          int64_t* applied = nullptr) {
    return items_add(c, def, amount, slot, reason, nullptr, applied);
  }
  // gtest builds a new fixture object for each test, so recorded events do not carry over from one
  // test to the next.
  EventLog log;
};

// Lookup by name gives an index, with -1 for an unknown name. It is case-sensitive: tmpl.gold is
// found and tmpl.Gold is not.
TEST_F(Items, Catalogue) {
  EXPECT_EQ(items_def_find("trolley.coins"), 6);
  // The id is the hash of the name, so unlike the index it does not depend on the position in the
  // catalogue.
  EXPECT_EQ(items_def_id(6), qv_hash64_str("trolley.coins"));
  EXPECT_EQ(items_def_find("tmpl.Gold"), -1);
  EXPECT_EQ(items_def_find(""), -1);
  EXPECT_EQ(items_def_find(std::string(64, 'a').c_str()), -1);
  // These limits hold per entry, not per container, and later tests build on them: 150 energy
  // fills one entry to 100, and a potion stack stops at 99.
  EXPECT_EQ(items_def_entry_limit(items_def_find("tmpl.energy")), 100);
  // The gold limit of 9 * 10^18 still fits in a signed 64-bit integer, whose maximum is about 9.22
  // * 10^18.
  EXPECT_EQ(items_def_entry_limit(items_def_find("tmpl.gold")), 9000000000000000000LL);
  EXPECT_EQ(items_def_entry_limit(items_def_find("tmpl.potion")), 99);
  EXPECT_EQ(items_def_entry_limit(items_def_find("tmpl.wood")), 999);
  EXPECT_TRUE(items_def_is_instance(items_def_find("tmpl.sword")));
  EXPECT_FALSE(items_def_is_currency(items_def_find("tmpl.wood")));
}

// A valid reason is a category, one colon and a non-empty detail. A good shape is not enough,
// since reward: and progress: are refused although they look like loot:. A space, a second colon
// or a capital in the category also fails.
TEST_F(Items, Reasons) {
  struct Case {
    const char* reason;
    bool ok;
  } cases[] = {
      {"loot:crowd_kill", true},       {"shop_buy:t.hand_capacity_1", true}, {"level_cost:auto", true},
      {"gift:tutorial_first_purchase", true}, {"admin:a-b/c.d_e9", true},
      {"reward:gameplay", false},      {"progress:kills", false},          {"loot:", false},
      {":x", false},                   {"loot", false},                    {"loot:crowd kill", false},
      {"loot:a:b", false},             {"Loot:x", false},                  {nullptr, false},
  };
  // Null is one of the cases, so the failure text replaces it with a word instead of streaming the
  // pointer.
  for (const Case& c : cases) EXPECT_EQ(items_reason_valid(c.reason), c.ok) << (c.reason ? c.reason : "null");
  // The prefix is 5 characters, so this makes 127, the longest length accepted. One more character
  // makes 128 and is refused.
  std::string longest = "loot:" + std::string(122, 'x');
  EXPECT_TRUE(items_reason_valid(longest.c_str()));
  EXPECT_FALSE(items_reason_valid((longest + "x").c_str()));
}

// One add fills at most one entry. Units beyond that entry's limit are dropped, not spread over
// further slots, and a later add opens the next slot.
TEST_F(Items, CurrencyCapSplitsIntoEntries) {
  items_container wallet = make(32, ITEMS_POLICY_CURRENCY_ONLY);
  int64_t applied = 0;
  items_entry e = {0};
  // A partly applied add still returns ITEMS_OK: 100 of the 150 go in and 50 are lost. A caller
  // that cares must read the applied amount.
  ASSERT_EQ(items_add(wallet, "tmpl.energy", 150, -1, "loot:test", &e, &applied), ITEMS_OK);
  EXPECT_EQ(applied, 100);
  EXPECT_EQ(items_entry_get(e).count, 100);
  EXPECT_EQ(items_entry_get(e).slot, 0u);
  // The entry in slot 0 is full at 100, so this single unit starts a second entry in slot 1,
  // giving 101 in total.
  ASSERT_EQ(items_add(wallet, "tmpl.energy", 1, -1, "loot:test", &e, &applied), ITEMS_OK);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(items_entry_get(e).slot, 1u);
  EXPECT_EQ(items_count(wallet, "tmpl.energy"), 101);
  // A full stack in a given slot has no room.
  EXPECT_EQ(add(wallet, "tmpl.energy", 1, 0), ITEMS_ERR_NO_ROOM);
}

// Each row is an add that must be refused, with the code it must give. A null definition counts as
// a bad amount, while an unknown name or an instance definition such as the sword is a bad
// definition.
TEST_F(Items, ResultCodesOfAdd) {
  items_container wallet = make(32, ITEMS_POLICY_CURRENCY_ONLY);
  // With capacity 2 the valid slots are 0 and 1. Slot 2 is therefore the first one out of range,
  // and -2 is refused because -1 is the one negative value with a meaning.
  items_container bag = make(2, ITEMS_POLICY_GENERIC);
  items_container gear = make(4, ITEMS_POLICY_EQUIPMENT);
  struct Case {
    items_container c;
    const char* def;
    int64_t amount;
    int slot;
    const char* reason;
    int want;
  } cases[] = {
      {wallet, "tmpl.potion", 1, -1, "loot:test", ITEMS_ERR_POLICY},
      {bag, "tmpl.sword", 1, -1, "loot:test", ITEMS_ERR_DEFINITION},
      {bag, "tmpl.nothing", 1, -1, "loot:test", ITEMS_ERR_DEFINITION},
      {bag, nullptr, 1, -1, "loot:test", ITEMS_ERR_AMOUNT},
      {bag, "tmpl.wood", 0, -1, "loot:test", ITEMS_ERR_AMOUNT},
      {bag, "tmpl.wood", -5, -1, "loot:test", ITEMS_ERR_AMOUNT},
      {bag, "tmpl.wood", 1, -1, "reward:gameplay", ITEMS_ERR_REASON},
      {gear, "tmpl.gold", 1, -1, "loot:test", ITEMS_ERR_POLICY},
      {bag, "tmpl.wood", 1, 2, "loot:test", ITEMS_ERR_SLOT},
      {bag, "tmpl.wood", 1, -2, "loot:test", ITEMS_ERR_SLOT},
  };
  // Resetting after the containers exist means that the count below covers the refused adds alone.
  reset_dirty_count();
  for (const Case& c : cases) EXPECT_EQ(add(c.c, c.def, c.amount, c.slot, c.reason), c.want) << (c.def ? c.def : "null");
  EXPECT_EQ(dirty_count(), 0);
  // A refused add must leave no trace: no dirty mark and no transaction event.
  EXPECT_TRUE(log.of(GAME_STATE_EVENT_ITEMS_TXN).empty());

  // 98 is one below the potion limit of 99, which leaves room for exactly one more unit in slot 1.
  EXPECT_EQ(add(bag, "tmpl.potion", 98, 1), ITEMS_OK);
  EXPECT_EQ(add(bag, "tmpl.wood", 1, 1), ITEMS_ERR_SLOT);  // taken by the potion
  int64_t applied = 0;
  // Naming the slot confines the add to that stack: 98 + 1 reaches 99 and the other 4 units are
  // dropped, although slot 0 is free.
  EXPECT_EQ(add(bag, "tmpl.potion", 5, 1, "loot:test", &applied), ITEMS_OK);  // given slot: fills the stack
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(add(bag, "tmpl.potion", 5, -1, "loot:test", &applied), ITEMS_OK);  // full: a new entry in slot 0
  EXPECT_EQ(applied, 5);
  // Both slots now hold potions and there is no wood stack to join, so nothing can be placed. The
  // potions add up to 99 + 5 = 104.
  EXPECT_EQ(add(bag, "tmpl.wood", 1), ITEMS_ERR_NO_ROOM);
  EXPECT_EQ(items_count(bag, "tmpl.potion"), 104);
}

// Persistent and transient containers come from separate pools. Filling the persistent one to its
// cap leaves the transient one usable until it reaches its own cap.
TEST_F(Items, ContainerCreationCodesAndRecordsRunningOut) {
  items_container c;
  EXPECT_EQ(items_create_container(2, 1, 0, &c), ITEMS_ERR_KIND);
  // The largest capacity is 128 and the largest policy value is 2. Going over either gives the
  // same code, ITEMS_ERR_NO_ROOM.
  EXPECT_EQ(items_create_container(0, 129, 0, &c), ITEMS_ERR_NO_ROOM);
  EXPECT_EQ(items_create_container(0, 1, 3, &c), ITEMS_ERR_NO_ROOM);
  // The handle was declared without a value, so reading 0 here relies on the failed calls having
  // written an empty handle to it.
  EXPECT_EQ(c.id, 0u);
  for (int i = 0; i < ITEMS_CONTAINER_CAP; ++i) ASSERT_EQ(items_create_container(0, 1, 0, &c), ITEMS_OK);
  EXPECT_EQ(items_create_container(0, 1, 0, &c), ITEMS_ERR_FULL);
  for (int i = 0; i < ITEMS_TRANSIENT_CONTAINER_CAP; ++i) ASSERT_EQ(items_create_container(1, 1, 0, &c), ITEMS_OK);
  EXPECT_EQ(items_create_container(1, 1, 0, &c), ITEMS_ERR_FULL);
  // The count covers persistent containers and leaves out the transient ones just created.
  EXPECT_EQ(items_container_count(), ITEMS_CONTAINER_CAP);
}

// Entry records are shared by the containers, so one full container can starve another that still
// has free slots.
TEST_F(Items, EntryRecordsRunOut) {
  items_container a = make(128, ITEMS_POLICY_CURRENCY_ONLY);
  items_container b = make(4, ITEMS_POLICY_GENERIC);
  // Each add of 100 fills an entry to its limit, which forces the next add to open a new one. The
  // total of 12800 below is 128 entries of 100, so slots and records run out together.
  for (int i = 0; i < ITEMS_ENTRY_CAP; ++i) ASSERT_EQ(add(a, "tmpl.energy", 100), ITEMS_OK) << i;
  // This container has four free slots, so the refusal comes from the shared records and not from
  // its own capacity.
  EXPECT_EQ(add(b, "tmpl.wood", 1), ITEMS_ERR_FULL);
  EXPECT_EQ(add(a, "tmpl.energy", 1), ITEMS_ERR_NO_ROOM);  // no free slot comes first
  EXPECT_EQ(items_count(a, "tmpl.energy"), 12800);
}

// Ids are never reused or wrapped. Once the counter stands at its last usable value, anything that
// needs a new persistent id is refused.
TEST_F(Items, IdsExhausted) {
  char msg[128];
  // 4294967294 is the highest id that can be given out, because 4294967295 is reserved and the
  // store checks reject it as a counter.
  Json last("4294967294");
  ASSERT_TRUE(items_handler()->set_path("last_container_id", last.p, msg, sizeof msg)) << msg;
  items_container c;
  EXPECT_EQ(items_create_container(ITEMS_KIND_PERSISTENT, 4, 0, &c), ITEMS_ERR_IDS_EXHAUSTED);
  EXPECT_EQ(items_create_container(ITEMS_KIND_TRANSIENT, 4, 0, &c), ITEMS_OK);  // transient needs no id

  // Starting over brings the container counter back, so the bag below gets id 1 and can be found
  // by it later.
  reset_all_state();
  items_container bag = make(4, ITEMS_POLICY_GENERIC);
  ASSERT_EQ(add(bag, "tmpl.wood", 1), ITEMS_OK);
  ASSERT_TRUE(items_handler()->set_path("last_entry_id", last.p, msg, sizeof msg)) << msg;
  bag = items_find_container(1);  // the path write re-indexed the store
  // The bag has three free slots, but a potion needs a new entry and so a new id. The slot space
  // does not help.
  EXPECT_EQ(add(bag, "tmpl.potion", 1), ITEMS_ERR_IDS_EXHAUSTED);
  EXPECT_EQ(add(bag, "tmpl.wood", 1), ITEMS_OK);  // stacking needs no new id
}

// A payment is checked in full before anything is taken. With 50 gold against a cost of 60,
// neither the count, the dirty counter nor the log may change.
TEST_F(Items, PayInsufficientChangesNothing) {
  items_container wallet = make(32, ITEMS_POLICY_CURRENCY_ONLY);
  ASSERT_EQ(add(wallet, "tmpl.gold", 50), ITEMS_OK);
  // The add above has already been logged and may have marked the state dirty, so both are cleared
  // to isolate the payment calls.
  log.events.clear();
  reset_dirty_count();
  items_scope scope = {{wallet}, 1};
  items_cost cost = {"tmpl.gold", 60};
  // The dry run and the real payment must agree on the code, so callers can ask first and rely on
  // the answer while the store is unchanged.
  EXPECT_EQ(items_can_pay(&scope, &cost, 1), ITEMS_ERR_AMOUNT);
  EXPECT_EQ(items_pay(&scope, &cost, 1, "shop_buy:test"), ITEMS_ERR_AMOUNT);
  EXPECT_EQ(items_count(wallet, "tmpl.gold"), 50);
  EXPECT_EQ(dirty_count(), 0);
  EXPECT_TRUE(log.events.empty());
}

// Paying the last unit removes the entry itself instead of leaving an empty stack, so its slot is
// free again and the old handle stops being valid.
TEST_F(Items, PayExactlyFreesTheEntryAndEmitsThePayment) {
  items_container wallet = make(32, ITEMS_POLICY_CURRENCY_ONLY);
  items_entry e;
  ASSERT_EQ(items_add(wallet, "tmpl.gold", 50, -1, "loot:test", &e, nullptr), ITEMS_OK);
  log.events.clear();
  items_scope scope = {{wallet}, 1};
  items_cost cost = {"tmpl.gold", 50};
  ASSERT_EQ(items_pay(&scope, &cost, 1, "shop_buy:t.x"), ITEMS_OK);
  EXPECT_EQ(items_count(wallet, "tmpl.gold"), 0);
  EXPECT_EQ(items_entry_count(wallet), 0);
  EXPECT_FALSE(items_entry_valid(e));
  auto pays = log.of(GAME_STATE_EVENT_ITEMS_PAYMENT);
  ASSERT_EQ(pays.size(), 1u);
  const RecordedEvent& ev = pays[0];
  EXPECT_EQ(ev.align, 8u);
  // The event is a fixed struct followed by variable data. Text fields in the struct are offsets
  // into the same bytes, which text() resolves.
  auto f = ev.fixed<items_payment_payload>();
  EXPECT_EQ(f.applied_units, 50);
  EXPECT_EQ(f.requested_units, 50);
  EXPECT_EQ(f.requirement_count, 1);
  EXPECT_EQ(f.scope_count, 1);
  EXPECT_EQ(f.source_entry_count, 1);
  EXPECT_EQ(ev.text(f.reason), "shop_buy:t.x");
  ASSERT_EQ(f.cost_count, 1u);
  // The cost elements start 80 bytes into the event, and cost_count says how many follow.
  EXPECT_EQ(f.cost_offset, 80u);
  items_cost_element el;
  // Copying the element out avoids reading a struct through a pointer into a plain byte buffer,
  // which could break alignment and aliasing rules.
  memcpy(&el, ev.bytes.data() + f.cost_offset, sizeof el);
  EXPECT_EQ(ev.text(el.def_id), "tmpl.gold");
  EXPECT_EQ(el.amount, 50);
  // This is the balance before the payment. It equals the amount here because the wallet is
  // emptied.
  EXPECT_EQ(el.before, 50);
  EXPECT_NE(f.cost_fingerprint, 0u);

  // The same payment on the same store gives the same fingerprints.
  reset_all_state();
  install_event_log(&log);
  log.events.clear();
  // The reset restarts the ids, so repeating the same steps rebuilds a store with the same
  // contents. Only then can the fingerprints be expected to match.
  wallet = make(32, ITEMS_POLICY_CURRENCY_ONLY);
  ASSERT_EQ(add(wallet, "tmpl.gold", 50), ITEMS_OK);
  items_scope scope2 = {{wallet}, 1};
  ASSERT_EQ(items_pay(&scope2, &cost, 1, "shop_buy:t.x"), ITEMS_OK);
  // The log was cleared before the second run, so index 0 is the second payment and not the first.
  auto again = log.of(GAME_STATE_EVENT_ITEMS_PAYMENT)[0].fixed<items_payment_payload>();
  EXPECT_EQ(again.cost_fingerprint, f.cost_fingerprint);
  EXPECT_EQ(again.scope_fingerprint, f.scope_fingerprint);
  EXPECT_EQ(again.source_fingerprint, f.source_fingerprint);
}

// Malformed scopes and cost lists give a code instead of aborting, even when the scope holds a
// dead handle. The wallet's 50 gold would cover the 5 asked for, so a refusal comes from the list
// itself and not from a lack of funds.
TEST_F(Items, PaymentListsAreChecked) {
  items_container wallet = make(32, ITEMS_POLICY_CURRENCY_ONLY);
  items_container bag = make(8, ITEMS_POLICY_GENERIC);
  // A payment may not draw on a transient container, so a scope that names this one is refused
  // with ITEMS_ERR_CONTAINER.
  items_container scratch = make(8, ITEMS_POLICY_GENERIC, ITEMS_KIND_TRANSIENT);
  ASSERT_EQ(add(wallet, "tmpl.gold", 50), ITEMS_OK);
  // Destroying the container leaves a handle that was once good, which is how a caller would come
  // to hold a stale one.
  items_container stale = make(1, ITEMS_POLICY_GENERIC);
  ASSERT_EQ(items_destroy_container(stale), ITEMS_OK);
  items_cost gold = {"tmpl.gold", 5};
  items_cost costs17[17];
  for (auto& c : costs17) c = gold;
  // These fail in different ways: an unknown name gives ITEMS_ERR_CONTAINER, an instance
  // definition ITEMS_ERR_DEFINITION and a negative amount ITEMS_ERR_ARGUMENT.
  items_cost unknown = {"tmpl.nothing", 1}, sword = {"tmpl.sword", 1}, negative = {"tmpl.gold", -1};
  // Repeated definitions are refused, not merged. Two costs of 5 would come to 10, which the
  // wallet could pay.
  items_cost twice[2] = {gold, gold};
  // Each amount fits in 64 bits, but INT64_MAX + 1 does not. The total over different definitions
  // must not overflow, and this is reported as a bad argument, not as missing funds.
  items_cost overflow[2] = {{"tmpl.gold", INT64_MAX}, {"tmpl.xp", 1}};
  items_cost zero = {"tmpl.gold", 0};
  struct Case {
    items_scope scope;
    const items_cost* costs;
    int count;
    int want;
  } cases[] = {
      {{{}, 0}, &gold, 1, ITEMS_ERR_ARGUMENT},
      {{{wallet, bag, wallet}, 9}, &gold, 1, ITEMS_ERR_ARGUMENT},
      {{{wallet, wallet}, 2}, &gold, 1, ITEMS_ERR_ARGUMENT},
      {{{stale}, 1}, &gold, 1, ITEMS_ERR_CONTAINER},
      {{{scratch}, 1}, &gold, 1, ITEMS_ERR_CONTAINER},
      {{{wallet}, 1}, costs17, 17, ITEMS_ERR_ARGUMENT},
      {{{wallet}, 1}, &unknown, 1, ITEMS_ERR_CONTAINER},
      {{{wallet}, 1}, &sword, 1, ITEMS_ERR_DEFINITION},
      {{{wallet}, 1}, &negative, 1, ITEMS_ERR_ARGUMENT},
      {{{wallet}, 1}, twice, 2, ITEMS_ERR_ARGUMENT},
      {{{wallet}, 1}, overflow, 2, ITEMS_ERR_ARGUMENT},
      {{{wallet}, 1}, &zero, 1, ITEMS_OK},
      {{{wallet, bag}, 2}, costs17, 16, ITEMS_ERR_ARGUMENT},  // 16 costs, but the same definition
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(items_can_pay(&cases[i].scope, cases[i].costs, cases[i].count), cases[i].want) << "case " << i;
  EXPECT_EQ(items_can_pay(nullptr, &gold, 1), ITEMS_ERR_ARGUMENT);
  // The scope of case 0 is empty and would be refused by itself, so getting ITEMS_ERR_REASON shows
  // that the reason is checked before the scope.
  EXPECT_EQ(items_pay(&cases[0].scope, &gold, 1, "bad reason"), ITEMS_ERR_REASON);
  // Zero amounts are dropped: nothing is owed, nothing changes, nothing is emitted.
  log.events.clear();
  items_scope w = {{wallet}, 1};
  EXPECT_EQ(items_pay(&w, &zero, 1, "shop_buy:x"), ITEMS_OK);
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(items_count(wallet, "tmpl.gold"), 50);
}

// The stacks are added in an order that matches neither the scope nor the slots, so a payment that
// followed creation order would leave different amounts behind.
TEST_F(Items, PaymentWalksTheScopeInOrderAndSlotsAscending) {
  items_container a = make(8, ITEMS_POLICY_GENERIC);
  items_container b = make(8, ITEMS_POLICY_GENERIC);
  ASSERT_EQ(add(b, "tmpl.wood", 5, 0), ITEMS_OK);
  ASSERT_EQ(add(a, "tmpl.wood", 4, 3), ITEMS_OK);
  ASSERT_EQ(add(a, "tmpl.wood", 3, 1), ITEMS_OK);
  items_scope scope = {{a, b}, 2};
  // Container a gives 3 + 4 = 7, and the remaining 2 come from the 5 in b, which leaves 3 there.
  items_cost cost = {"tmpl.wood", 9};
  ASSERT_EQ(items_pay(&scope, &cost, 1, "craft_cost:x"), ITEMS_OK);
  EXPECT_EQ(items_count(a, "tmpl.wood"), 0);  // slot 1 (3), then slot 3 (4)
  EXPECT_EQ(items_count(b, "tmpl.wood"), 3);
  auto f = log.of(GAME_STATE_EVENT_ITEMS_PAYMENT)[0].fixed<items_payment_payload>();
  // Two entries in a and one in b were drawn on. The partly used entry counts as well.
  EXPECT_EQ(f.source_entry_count, 3);
}

// The second add joins the stack in slot 2, so its event has a before count that is not zero and
// an entry id equal to the first one.
TEST_F(Items, TxnPayloadLayout) {
  items_container bag = make(8, ITEMS_POLICY_GENERIC);
  ASSERT_EQ(add(bag, "tmpl.wood", 7, 2, "loot:crowd_kill"), ITEMS_OK);
  ASSERT_EQ(add(bag, "tmpl.wood", 3, -1, "loot:crowd_kill"), ITEMS_OK);
  auto txns = log.of(GAME_STATE_EVENT_ITEMS_TXN);
  ASSERT_EQ(txns.size(), 2u);
  const RecordedEvent& ev = txns[1];
  EXPECT_EQ(ev.align, 8u);
  std::string op = "add", def = "tmpl.wood", reason = "loot:crowd_kill";
  // Each text is stored with its terminating zero: 64 + 4 + 10 + 16 = 94 bytes.
  EXPECT_EQ(ev.bytes.size(), 64 + op.size() + 1 + def.size() + 1 + reason.size() + 1);
  auto f = ev.fixed<items_txn_payload>();
  EXPECT_EQ(f.op, 64u);  // texts follow the fixed part in field order
  EXPECT_EQ(ev.text(f.op), op);
  EXPECT_EQ(ev.text(f.def_id), def);
  EXPECT_EQ(ev.text(f.reason), reason);
  EXPECT_EQ(f.container_id, 1);
  EXPECT_EQ(f.entry_id, 1);
  EXPECT_EQ(f.requested_delta, 3);
  EXPECT_EQ(f.applied_delta, 3);
  EXPECT_EQ(f.before_count, 7);
  EXPECT_EQ(f.after_count, 10);
  // The event type is the hash of its name, so a listener can work it out from the text.
  EXPECT_EQ(ev.type, qv_hash64_str("items.txn"));
}

// Removing works on counted stacks, while instances must be destroyed whole. Asking for more than
// is there takes nothing: 10 - 4 leaves 6, so a request for 7 fails and one for 6 empties the
// stack.
TEST_F(Items, RemoveDestroyAndInstances) {
  items_container bag = make(8, ITEMS_POLICY_GENERIC);
  items_entry wood;
  ASSERT_EQ(items_add(bag, "tmpl.wood", 10, -1, "loot:x", &wood, nullptr), ITEMS_OK);
  EXPECT_EQ(items_remove_entry(wood, 11, "use:x"), ITEMS_ERR_AMOUNT);
  EXPECT_EQ(items_remove_entry(wood, 4, "use:x"), ITEMS_OK);
  EXPECT_EQ(items_remove(bag, "tmpl.wood", 7, "use:x"), ITEMS_ERR_AMOUNT);
  EXPECT_EQ(items_remove(bag, "tmpl.wood", 6, "use:x"), ITEMS_OK);
  EXPECT_FALSE(items_entry_valid(wood));
  auto removes = log.of(GAME_STATE_EVENT_ITEMS_TXN);
  auto last = removes.back().fixed<items_txn_payload>();
  EXPECT_EQ(removes.back().text(last.op), "remove");
  // Removals are reported as negative deltas, with the count that is left after them.
  EXPECT_EQ(last.applied_delta, -6);
  EXPECT_EQ(last.after_count, 0);

  items_entry sword;
  EXPECT_EQ(items_create_instance(bag, "tmpl.wood", -1, "loot:x", &sword), ITEMS_ERR_DEFINITION);
  ASSERT_EQ(items_create_instance(bag, "tmpl.sword", 5, "loot:x", &sword), ITEMS_OK);
  EXPECT_EQ(items_entry_get(sword).slot, 5u);
  EXPECT_EQ(items_count(bag, "tmpl.sword"), 0);  // instances are never counted
  // An instance has no count to reduce, so removing a unit of it is a definition error.
  // items_destroy is the way to get rid of it.
  EXPECT_EQ(items_remove_entry(sword, 1, "use:x"), ITEMS_ERR_DEFINITION);
  items_container wallet = make(4, ITEMS_POLICY_CURRENCY_ONLY);
  EXPECT_EQ(items_create_instance(wallet, "tmpl.sword", -1, "loot:x", nullptr), ITEMS_ERR_POLICY);
  // A container must be emptied before it can be destroyed, so the same call succeeds further down
  // once the sword is gone.
  EXPECT_EQ(items_destroy_container(bag), ITEMS_ERR_NOT_EMPTY);
  EXPECT_EQ(items_set_capacity(bag, 5), ITEMS_ERR_NO_ROOM);  // the sword sits in slot 5
  EXPECT_EQ(items_set_capacity(bag, 129), ITEMS_ERR_NO_ROOM);
  // Capacity 6 keeps slots 0 to 5, the smallest size that still covers the sword.
  EXPECT_EQ(items_set_capacity(bag, 6), ITEMS_OK);
  ASSERT_EQ(items_destroy(sword, "drop:x"), ITEMS_OK);
  auto destroyed = log.of(GAME_STATE_EVENT_ITEMS_TXN).back();
  EXPECT_EQ(destroyed.text(destroyed.fixed<items_txn_payload>().op), "destroy");
  EXPECT_EQ(items_destroy_container(bag), ITEMS_OK);
  EXPECT_FALSE(items_container_valid(bag));
}

// Costs may be spread over several containers: gold comes from the wallet and wood from the
// inventory, both named in one scope. The balances run from 30 gold and 5 wood down to 5 gold and
// no wood.
TEST_F(Items, AcquireUpgradeAndMove) {
  items_container inventory = make(8, ITEMS_POLICY_GENERIC);
  items_container wallet = make(8, ITEMS_POLICY_CURRENCY_ONLY);
  items_scope scope = {{wallet, inventory}, 2};
  items_entry sword;
  // Both containers are still empty, so the purchase fails for lack of funds and no sword is
  // created.
  EXPECT_EQ(items_acquire(inventory, items_def_find("tmpl.sword"), &scope, "shop_buy:sword", &sword), ITEMS_ERR_AMOUNT);
  ASSERT_EQ(add(wallet, "tmpl.gold", 30), ITEMS_OK);
  ASSERT_EQ(add(inventory, "tmpl.wood", 5), ITEMS_OK);
  ASSERT_EQ(items_acquire(inventory, items_def_find("tmpl.sword"), &scope, "shop_buy:sword", &sword), ITEMS_OK);
  EXPECT_EQ(items_count(wallet, "tmpl.gold"), 20);
  EXPECT_EQ(items_count(inventory, "tmpl.wood"), 3);
  auto acq = log.of(GAME_STATE_EVENT_ITEMS_ACQUIRE);
  ASSERT_EQ(acq.size(), 1u);
  EXPECT_EQ(acq[0].fixed<items_acquire_payload>().paid, 1);
  // Applied units add up over the definitions paid: 10 gold and 2 wood make 12.
  EXPECT_EQ(acq[0].fixed<items_acquire_payload>().applied_units, 12);
  // A free item needs no scope.
  EXPECT_EQ(items_acquire(inventory, items_def_find("tmpl.potion"), nullptr, "gift:x", nullptr), ITEMS_OK);
  EXPECT_EQ(items_acquire(inventory, 7, nullptr, "gift:x", nullptr), ITEMS_ERR_DEFINITION);

  // Levels go up one at a time. The sword starts at level 1, so asking for 3 is refused before
  // level 2 has been bought.
  EXPECT_EQ(items_upgrade(sword, 3, &scope, "level_cost:sword"), ITEMS_ERR_LEVEL);
  ASSERT_EQ(items_upgrade(sword, 2, &scope, "level_cost:sword"), ITEMS_OK);  // 5 gold, 1 wood
  EXPECT_EQ(items_entry_get(sword).level, 2);
  EXPECT_EQ(items_count(wallet, "tmpl.gold"), 15);
  ASSERT_EQ(items_upgrade(sword, 3, &scope, "level_cost:sword"), ITEMS_OK);  // 10 gold, 2 wood
  EXPECT_EQ(items_count(inventory, "tmpl.wood"), 0);
  // The wood is used up, so the next level cannot be paid for and the sword stays at level 3.
  EXPECT_EQ(items_upgrade(sword, 4, &scope, "level_cost:sword"), ITEMS_ERR_AMOUNT);
  EXPECT_EQ(items_entry_get(sword).level, 3);
  // The argument is a position among the live entries in slot order, not a slot number. The wood
  // entry is gone, so the sword comes at 0 and the potion at 1.
  items_entry potion = items_entry_at(inventory, 1);
  EXPECT_EQ(items_upgrade(potion, 2, &scope, "level_cost:x"), ITEMS_ERR_CONTAINER);

  // Move an instance into a transient container and a stack back and forth.
  items_container scratch = make(4, ITEMS_POLICY_GENERIC, ITEMS_KIND_TRANSIENT);
  items_entry moved;
  // A move creates a new handle and kills the old one. The level travels along, but the entry id
  // becomes 0 because transient entries have none.
  ASSERT_EQ(items_move(sword, scratch, 1, -1, "admin:move", &moved), ITEMS_OK);
  EXPECT_FALSE(items_entry_valid(sword));
  EXPECT_EQ(items_entry_get(moved).level, 3);
  EXPECT_EQ(items_entry_get(moved).entry_id, 0u);
  // Within one container the target slot must be named; -1 is refused there, while slot 6 works.
  EXPECT_EQ(items_move(potion, inventory, 1, -1, "admin:move", nullptr), ITEMS_ERR_SLOT);
  ASSERT_EQ(items_move(potion, inventory, 1, 6, "admin:move", &moved), ITEMS_OK);
  EXPECT_EQ(items_entry_get(moved).slot, 6u);
  EXPECT_EQ(items_move(moved, wallet, 1, -1, "admin:move", nullptr), ITEMS_ERR_POLICY);
  auto moves = log.of(GAME_STATE_EVENT_ITEMS_MOVE);
  // Of the four moves tried, the two that succeeded are logged and the refused ones are not.
  ASSERT_EQ(moves.size(), 2u);
  auto m = moves[1].fixed<items_move_payload>();
  EXPECT_EQ(m.from_container_id, m.to_container_id);
  EXPECT_EQ(m.moved_count, 1);
  EXPECT_EQ(moves[0].fixed<items_move_payload>().to_container_id, 0);  // transient
}

// Transient containers are working space outside the save, so changes to them are neither
// announced nor a reason to save. Their id is 0, and their handles do not survive a re-index.
TEST_F(Items, TransientContainersNeverEmitOrMarkDirty) {
  items_container scratch = make(4, ITEMS_POLICY_GENERIC, ITEMS_KIND_TRANSIENT);
  reset_dirty_count();
  items_entry e;
  ASSERT_EQ(items_add(scratch, "tmpl.wood", 3, -1, "loot:x", &e, nullptr), ITEMS_OK);
  ASSERT_EQ(items_remove_entry(e, 1, "use:x"), ITEMS_OK);
  EXPECT_EQ(items_container_id(scratch), 0u);
  EXPECT_TRUE(items_container_transient(scratch));
  EXPECT_EQ(dirty_count(), 0);
  EXPECT_TRUE(log.events.empty());
  items_reindex();  // empties the transient store
  EXPECT_FALSE(items_container_valid(scratch));
}

TEST_F(Items, EncodingSortsContainersByIdAndEntriesBySlot) {
  items_container first = make(4, ITEMS_POLICY_GENERIC);     // id 1, record 0
  items_container second = make(4, ITEMS_POLICY_GENERIC);    // id 2, record 1
  ASSERT_EQ(items_destroy_container(first), ITEMS_OK);
  items_container fifth = make(4, ITEMS_POLICY_GENERIC);     // id 3, record 0
  (void)fifth;
  ASSERT_EQ(add(second, "tmpl.wood", 1, 3), ITEMS_OK);
  ASSERT_EQ(add(second, "tmpl.potion", 1, 0), ITEMS_OK);
  Json j(items_handler());
  const qv_json_value* containers = qv_json_get(j.p, "containers");
  ASSERT_EQ(qv_json_count(containers), 2u);
  EXPECT_EQ(qv_json_number(qv_json_get(qv_json_at(containers, 0), "container_id")), 2);
  EXPECT_EQ(qv_json_number(qv_json_get(qv_json_at(containers, 1), "container_id")), 3);
  EXPECT_EQ(print_json(qv_json_get(qv_json_at(containers, 0), "entries")),
            R"([{"entry_id":2,"slot":0,"def_id":"tmpl.potion","count":"1","level":1,"durability":1,"quarantined":false},)"
            R"({"entry_id":1,"slot":3,"def_id":"tmpl.wood","count":"1","level":1,"durability":1,"quarantined":false}])");
  // And the whole document round-trips through its text.
  Json back(j.str().c_str());
  char msg[128];
  ASSERT_TRUE(items_handler()->decode(back.p, msg, sizeof msg)) << msg;
  Json again(items_handler());
  EXPECT_EQ(again.str(), j.str());
}

// The flags are wrong on purpose: the unknown relic is not marked as quarantined, while a known
// wood stack is.
const char* kQuarantineSave = R"({"last_container_id":1,"last_entry_id":3,"containers":[
  {"container_id":1,"capacity":4,"policy":"generic","entries":[
    {"entry_id":1,"slot":0,"def_id":"tmpl.relic","count":"4","level":1,"durability":1,"quarantined":false},
    {"entry_id":2,"slot":1,"def_id":"tmpl.wood","count":"6","level":1,"durability":1,"quarantined":true},
    {"entry_id":3,"slot":2,"def_id":"tmpl.wood","count":"1","level":1,"durability":0.5,"quarantined":false}]}]})";

TEST_F(Items, UnknownDefinitionsAreQuarantinedKeptAndNotCounted) {
  Json save(kQuarantineSave);
  char msg[128];
  ASSERT_TRUE(items_handler()->decode(save.p, msg, sizeof msg)) << msg;
  items_handler()->post_load();
  const items_state* s = items_live();
  EXPECT_TRUE(s->entries[0].quarantined);
  EXPECT_FALSE(s->entries[1].quarantined);  // known again: cleared
  items_container bag = items_find_container(1);
  EXPECT_EQ(items_count(bag, "tmpl.wood"), 7);
  Json again(items_handler());
  EXPECT_NE(again.str().find(R"("def_id":"tmpl.relic","count":"4","level":1,"durability":1,"quarantined":true)"),
            std::string::npos);
  // Never paid from.
  items_scope scope = {{bag}, 1};
  items_cost relic = {"tmpl.relic", 1};
  EXPECT_EQ(items_can_pay(&scope, &relic, 1), ITEMS_ERR_CONTAINER);
}

// Ids, positions and slots are three different ways to reach something. Looking up an id that does
// not exist gives an empty handle with id 0, and does not abort.
TEST_F(Items, FindByIdAndIteration) {
  items_container a = make(4, ITEMS_POLICY_GENERIC);
  items_container b = make(4, ITEMS_POLICY_GENERIC);
  EXPECT_EQ(items_find_container(2).id, b.id);
  EXPECT_EQ(items_find_container(0).id, 0u);
  EXPECT_EQ(items_find_container(4294967295u).id, 0u);
  EXPECT_EQ(items_find_container(9).id, 0u);
  ASSERT_EQ(add(a, "tmpl.wood", 1, 2), ITEMS_OK);
  ASSERT_EQ(add(a, "tmpl.potion", 1, 1), ITEMS_OK);
  EXPECT_EQ(items_entry_count(a), 2);
  // Position 0 is the potion in slot 1, although the wood in slot 2 was added first. Wrapping one
  // side in std::string makes the comparison use the text and not the address.
  EXPECT_EQ(items_entry_get(items_entry_at(a, 0)).def_id, std::string("tmpl.potion"));
  EXPECT_EQ(items_entry_get(items_find_entry(1)).def_id, std::string("tmpl.wood"));
  EXPECT_EQ(items_entry_container(items_find_entry(2)).id, a.id);
  EXPECT_EQ(items_container_at(1).id, b.id);
}

TEST_F(Items, NewGameCreatesContainersAndStartingItems) {
  game_root_handler()->new_game();
  const game_root_state* g = game_root_live();
  EXPECT_EQ(g->inventory_container_id, 1u);
  EXPECT_EQ(g->wallet_container_id, 2u);
  items_container inventory = game_inventory_container(), wallet = game_wallet_container();
  EXPECT_EQ(items_container_capacity(inventory), 64u);
  EXPECT_EQ(items_container_policy(inventory), (uint32_t)ITEMS_POLICY_GENERIC);
  EXPECT_EQ(items_container_capacity(wallet), 32u);
  EXPECT_EQ(items_container_policy(wallet), (uint32_t)ITEMS_POLICY_CURRENCY_ONLY);
  EXPECT_EQ(items_count(wallet, "tmpl.gold"), 50);
  EXPECT_EQ(items_count(inventory, "tmpl.potion"), 1);
  auto txns = log.of(GAME_STATE_EVENT_ITEMS_TXN);
  ASSERT_EQ(txns.size(), 2u);
  auto gold = txns[0].fixed<items_txn_payload>();
  EXPECT_EQ(txns[0].text(gold.reason), "starting:new_game");
  EXPECT_EQ(gold.container_id, 2);
  EXPECT_EQ(gold.after_count, 50);
  items_scope scope;
  ASSERT_TRUE(progression_scope(&scope));
  EXPECT_EQ(scope.count, 1);
  EXPECT_EQ(scope.containers[0].id, wallet.id);
  char msg[128];
  Json features;
  features.p = qv_json_make_object(features.a());
  qv_json_add(features.a(), features.p, "items", items_handler()->encode(features.a()));
  qv_json_add(features.a(), features.p, "game", game_root_handler()->encode(features.a()));
  EXPECT_TRUE(game_state_validate_features(features.p, msg, sizeof msg)) << msg;
}

// In this mode the two containers are still created, because the lookups below would abort without
// them, but they stay empty and nothing is logged.
TEST_F(Items, FreshStateNewGameHasNoStartingItems) {
  game_state_set_fresh_state(true);
  game_root_handler()->new_game();
  // The flag outlives new_game(), so it is switched off at once to keep it from affecting later
  // tests.
  game_state_set_fresh_state(false);
  EXPECT_EQ(items_entry_count(game_wallet_container()), 0);
  EXPECT_EQ(items_entry_count(game_inventory_container()), 0);
  EXPECT_TRUE(log.events.empty());
}

TEST_F(Items, PostLoadOfGameBindsTheWallet) {
  game_root_handler()->new_game();
  Json items(items_handler()), game(game_root_handler());
  reset_all_state();
  char msg[128];
  ASSERT_TRUE(items_handler()->decode(items.p, msg, sizeof msg));
  ASSERT_TRUE(game_root_handler()->decode(game.p, msg, sizeof msg));
  items_handler()->post_load();
  game_root_handler()->post_load();
  items_scope scope;
  ASSERT_TRUE(progression_scope(&scope));
  EXPECT_EQ(scope.containers[0].id, game_wallet_container().id);
  EXPECT_EQ(items_count(scope.containers[0], "tmpl.gold"), 50);
  game_root_handler()->reset();
  EXPECT_FALSE(progression_scope(nullptr));
}

using ItemsDeath = Items;

TEST_F(ItemsDeath, HandleTakenBeforeALoadIsStale) {
  items_container bag = make(4, ITEMS_POLICY_GENERIC);
  ASSERT_EQ(add(bag, "tmpl.wood", 1), ITEMS_OK);
  Json saved(items_handler());
  char msg[128];
  ASSERT_TRUE(items_handler()->decode(saved.p, msg, sizeof msg));
  items_handler()->post_load();
  EXPECT_FALSE(items_container_valid(bag));
  EXPECT_DEATH(items_count(bag, "tmpl.wood"), "items_count: stale or malformed container handle");
  EXPECT_EQ(items_count(items_find_container(1), "tmpl.wood"), 1);
  EXPECT_DEATH(items_add(items_container{0x123456789ull}, "tmpl.wood", 1, -1, "loot:x", nullptr, nullptr),
               "items_add: stale or malformed container handle");
}

// No game has been started, so there is no wallet to return. The accessor aborts with its own name
// in the message instead of giving back an empty handle.
TEST_F(ItemsDeath, MissingGameContainerAborts) {
  EXPECT_DEATH(game_wallet_container(), "game_wallet_container");
}

}  // namespace
