local cash, bank, sales, other = 0, 0, 0, 0
local codes = { "CASH", "BANK", "SALE", "PURCH", "TAX", "WAGE", "RENT", "MISC" }
for i = 0, 399999 do
  local code = codes[i * 5 % 8 + 1]
  local amount = i % 100
  if code == "CASH" then
    cash = cash + amount
  elseif code == "BANK" then
    bank = bank + amount
  elseif code == "SALE" or code == "TAX" then
    sales = sales + amount
  elseif code == "PURCH" then
    sales = sales - amount
  else
    other = other + 1
  end
end
print("cash = " .. cash)
print("bank = " .. bank)
print("sales = " .. sales)
print("other = " .. other)
