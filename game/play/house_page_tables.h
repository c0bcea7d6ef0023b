#pragma once
// The choices the school, unit shop and barracks pages offer and what a workshop product
// is made of, as the pages show them (the barracks' weapons are the world's).

#include <cstdint>

namespace HousePageTables {

inline constexpr int kSchoolChoices = 14;
inline constexpr uint8_t kSchoolTypes[kSchoolChoices] = {0, 9, 10, 1, 5, 4, 8, 6, 3, 7, 2, 12, 11, 13};

inline constexpr int kPurchaseChoices = 5;
inline constexpr uint8_t kPurchaseTypes[kPurchaseChoices] = {24, 14, 25, 27, 26};
inline constexpr uint8_t kPurchasePrices[kPurchaseChoices] = {1, 2, 2, 3, 5};

inline constexpr uint8_t kFirstSoldier = 14;
inline constexpr uint8_t kLastSoldier = 22;

inline constexpr uint8_t kFirstProduct = 16;
inline constexpr uint8_t kLastProduct = 26;
struct RecipeInput {
    uint8_t ware, count;
};
// Up to three inputs per workshop product 16..26; count 0 ends a recipe.
inline constexpr RecipeInput kRecipes[kLastProduct - kFirstProduct + 1][3] = {
    {{2, 1}, {0, 0}, {0, 0}}, {{6, 1}, {5, 1}, {0, 0}}, {{12, 1}, {0, 0}, {0, 0}}, {{6, 1}, {5, 1}, {0, 0}},
    {{2, 2}, {0, 0}, {0, 0}}, {{6, 1}, {5, 1}, {0, 0}}, {{2, 2}, {0, 0}, {0, 0}}, {{6, 1}, {5, 1}, {0, 0}},
    {{2, 2}, {0, 0}, {0, 0}}, {{6, 1}, {5, 1}, {0, 0}}, {{6, 1}, {2, 1}, {0, 0}},
};

}  // namespace HousePageTables
