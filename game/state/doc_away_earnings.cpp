// The `away_earnings` document: table and schema text.
#include "game/state/doc_away_earnings.h"

#include "game/state/doc_table.h"

static const char kSchema[] = R"json({
  "schema": "game_seed.away_earnings",
  "document": "away_earnings",
  "fragment": "away_earnings",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {},
  "types": {
    "IncomeMinute": {
      "kind": "object",
      "fields": [
        {"path": "ticks", "type": "int", "default": 0, "min": 0, "max": 3600},
        {"path": "coins", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"}
      ]
    }
  },
  "fields": [
    {"path": "minute", "type": "int", "default": 0, "min": 0, "max": 4},
    {"path": "minutes", "type": "map<string,IncomeMinute>", "max_count": 5},
    {"path": "counted_through_ms", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"},
    {"path": "offer_coins", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"},
    {"path": "offer_away_ms", "type": "i64", "default": "0", "min": "0", "max": "28800000"}
  ]
})json";

static const game_doc_field kMinuteFields[] = {
    DOC_INT(away_income_minute, ticks, 0, 0, AWAY_MINUTE_TICKS),
    DOC_I64(away_income_minute, coins, 0, 0, AWAY_EARNINGS_COINS_MAX),
};
static const game_doc_type kMinute = {.name = "IncomeMinute",
                                      .fields = kMinuteFields,
                                      .field_count = DOC_COUNT(kMinuteFields),
                                      .reserved = nullptr,
                                      .reserved_count = 0,
                                      .size = sizeof(away_income_minute)};
static const game_doc_map kMinutes = DOC_MAP_DESC(away_income_minute_slot, &kMinute, AWAY_MINUTE_COUNT);

static const game_doc_field kFields[] = {
    DOC_INT(away_earnings_state, minute, 0, 0, AWAY_MINUTE_COUNT - 1),
    DOC_MAP(away_earnings_state, minutes, &kMinutes),
    DOC_I64(away_earnings_state, counted_through_ms, 0, 0, GAME_DOC_I64_MAX_VALUE),
    DOC_I64(away_earnings_state, offer_coins, 0, 0, AWAY_EARNINGS_COINS_MAX),
    DOC_I64(away_earnings_state, offer_away_ms, 0, 0, AWAY_EARNINGS_CAP_MS),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(away_earnings_state)};

static away_earnings_state s_live;
static away_earnings_state s_scratch;

static const game_doc kDoc = {
    "away_earnings", "game_seed.away_earnings", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,         nullptr,                   nullptr, nullptr, false,
};

GAME_DOC_HANDLER(away_earnings, "away_earnings", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(away_earnings, away_earnings_state, kDoc, away_earnings_handler_record)
GAME_DOC_MAP_FUNCS(away_income_minute, away_earnings_state, away_income_minute, kDoc, minutes)
