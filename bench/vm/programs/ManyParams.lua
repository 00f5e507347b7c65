local function price(quantity, unitPrice, discount, taxRate, freight, rebate, minimum, rounding)
  local net = quantity * unitPrice - discount
  net = net + net * taxRate // 100 + freight - rebate
  if net < minimum then net = minimum end
  return net - net % rounding
end
local total = 0
for i = 0, 999999 do
  total = (total + price(i % 50 + 1, i % 200 + 10, i % 7, 20, 5, i % 3, 40, 5)) % 1000000007
end
print("result = " .. total)
