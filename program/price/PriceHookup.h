// The tree command "pricelistprint" of the desktop program opens the price-label window.
#pragma once

namespace zorv::price {

// Sets the shell's hook for the command; the window's folder is $ZORV_PRICE_DIR, else the user's
// data folder's "price".
void InstallPriceLabels();

}  // namespace zorv::price
