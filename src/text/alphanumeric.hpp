#pragma once

namespace tarvuno::text {

// Unicode alphanumeric: the code point has the Alphabetic property, or its general category is
// Nd, Nl or No (decimal digits, letter numbers and other numbers such as ² or ½).
bool is_alphanumeric(char32_t code_point);

}  // namespace tarvuno::text
