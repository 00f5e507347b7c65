local total, sales, foreign, late, credits = 0.0, 0.0, 0.0, 0, 0

local function postLine(account, quantity, price, vatRate, currency, rate, day, terms, credit)
  local amount = quantity * price
  if currency ~= "EUR" then
    amount = amount * rate
    foreign = foreign + amount
  end
  amount = amount + amount * vatRate
  if day > terms then
    amount = amount * 1.015
    late = late + 1
  end
  if credit then
    amount = -amount
    credits = credits + 1
  end
  if account == "4000" then sales = sales + amount end
  return amount
end

local accounts = {"4000", "4100", "4000", "4400", "4910"}
local currencies = {"EUR", "USD", "GBP"}
local rates = {1.0, 0.92, 1.17}
local vats = {0.0, 0.1, 0.2}
for i = 0, 499999 do
  local c = i // 7 % 3 + 1
  total = total + postLine(accounts[i % 5 + 1], i % 40 + 1, i % 997 * 0.5 + 0.99, vats[i % 3 + 1],
                           currencies[c], rates[c], i % 61, 30, i % 13 == 0)
end
print(string.format("total = %.15g", total))
print(string.format("sales = %.15g", sales))
print(string.format("foreign = %.15g", foreign))
print("late = " .. late)
print("credits = " .. credits)
