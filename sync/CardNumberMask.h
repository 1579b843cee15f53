// Card numbers in the texts the engine writes out: a payment's card number travels to QuickBooks
// in the memo of the payment ("Card No. " and the number), but no debug copy of a qbXML exchange
// and no log line may hold it. The masker keeps the last four digits of every number that
// follows "Card No. " and turns the rest of it into '*'.
//
// Pure functions, safe on any thread.
#pragma once

#include <string>

// The mark the number follows.
constexpr char kCardNumberMark[] = "Card No. ";

// Masks, in place, the number after each mark: the run of characters up to the first blank,
// control character, '<', '&' or quote, or the end of the text.
void MaskCardNumbers(std::string& text);
