local items = {"Bread", "Milk", "Coffee beans", "Apples", "Cheese", "Paper towels", "Olive oil", "Rice"}
local units = {"pcs", "kg", "l"}

local function money(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

local receipts, characters, checksum, lastLine, lastTotal = 0, 0, 0, "", ""
for r = 0, 19999 do
  local parts = {"Receipt " .. (1000 + r)}
  local total = 0
  for k = 0, r % 9 + 2 do
    local q = (r + k) % 5 + 1
    local price = (r * 7 + k * 13) % 900 + 50
    local cents = price * q
    total = total + cents
    lastLine = items[(r + k) % 8 + 1] .. "  " .. q .. " " .. units[k % 3 + 1] .. " x " .. money(price) .. " = " .. money(cents)
    parts[#parts + 1] = lastLine
  end
  parts[#parts + 1] = "Total " .. money(total)
  local text = table.concat(parts, "\n") .. "\n"
  characters = characters + #text
  local kg = text:find(" kg", 1, true) or 0
  checksum = (checksum * 3 + text:find("Total", 1, true) + kg) % 1000003
  lastTotal = money(total)
  receipts = receipts + 1
end
print("receipts = " .. receipts)
print("characters = " .. characters)
print("checksum = " .. checksum)
print('lastLine = "' .. lastLine .. '"')
print('lastTotal = "' .. lastTotal .. '"')
