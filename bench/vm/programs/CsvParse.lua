local clients = {"Acme Ltd", "North Mill", "Kovac & Sons", "Blue River Farm", "Orbis", "Delta Trade"}
local n = 300
-- id;client;quantity;price in cents;code
local lines = {}
for i = 0, n - 1 do
  local code = i % 9 == 0 and "RET" or "SALE"
  lines[#lines + 1] = string.format("%d;%s;%d;%d;%s", 1000 + i, clients[i * 7 % 6 + 1], i * 13 % 40 + 1,
    i * 7919 % 50000 + 99, code)
end
local count, fields, quantity, amount, largest, largestClient, returns = 0, 0, 0, 0, 0, "", 0
for round = 1, 200 do
  for _, line in ipairs(lines) do
    local f = {}
    for field in line:gmatch("[^;]*") do f[#f + 1] = field end
    fields = fields + #f
    local name, qty, price, code = f[2], tonumber(f[3]), tonumber(f[4]), f[5]
    local value = qty * price
    if code == "RET" then
      value = -value
      returns = returns + 1
    end
    quantity = quantity + qty
    amount = math.fmod(amount + value, 1000000007)
    if value > largest then
      largest = value
      largestClient = name
    end
    count = count + 1
  end
end
print("lines = " .. count)
print("fields = " .. fields)
print("quantity = " .. quantity)
print("amount = " .. amount)
print("largest = " .. largest)
print('largestClient = "' .. largestClient .. '"')
print("returns = " .. returns)
