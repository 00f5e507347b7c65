-- Dates are day numbers counted from 30 December 1899.
local function dayNumber(y, m, d)
  return os.time({year = y, month = m, day = d, hour = 12}) // 86400 + 25569
end

local function dateText(d)
  return os.date("!%d.%m.%Y", (d - 25569) * 86400)
end

local function money(cents)
  return string.format("%.2f", cents / 100.0)
end

local names = {"Adler GmbH", "Baumann & Sohn", "City Office Supplies", "Dahl Partners", "Eriksen Fisk AS",
  "Fischer Transport KG", "Gruber", "Hansen Consulting"}
local start = dayNumber(2025, 1, 6)
local asOf = dayNumber(2025, 6, 30)
local statements, lines, characters, overdueLines, widest = 0, 0, 0, 0, 0
local owedTotal, lastLine = 0.0, ""
local seed = 3
local number = 10000
for c = 0, 1499 do
  local text = {}
  text[#text + 1] = "Statement of account: " .. names[c % 8 + 1] .. " (" .. (c + 1) .. ")\n"
  text[#text + 1] = "As of " .. dateText(asOf) .. "\n"
  local balance = 0
  local day = start + c % 20
  for t = 1, 18 do
    seed = (seed * 75 + 74) % 65537
    day = day + seed % 9
    local cents = seed * 11 % 250000 + 1000
    local what
    if seed % 4 == 3 then
      what = "Payment, thank you"
      cents = -cents
    elseif seed % 13 == 0 then
      what = "Credit note " .. number
      cents = -(cents // 10)
      number = number + 1
    else
      what = "Invoice " .. number
      number = number + 1
    end
    balance = balance + cents
    local line = string.format("%s  %-24.24s%12s%14s", dateText(day), what, money(cents), money(balance))
    if cents > 0 and day + 30 < asOf then line = line .. "  overdue" end
    if #line > widest then widest = #line end
    text[#text + 1] = line .. "\n"
    lines = lines + 1
    lastLine = line
  end
  text[#text + 1] = string.rep("-", 60) .. "\n"
  text[#text + 1] = string.format("%-46s%14s\n", "Balance due", money(balance))
  local s = table.concat(text)
  characters = characters + #s
  -- the overdue marks, counted in the finished text
  for _ in s:gmatch("overdue") do overdueLines = overdueLines + 1 end
  if balance > 0 then owedTotal = owedTotal + balance / 100.0 end
  statements = statements + 1
end
print("statements = " .. statements)
print("lines = " .. lines)
print("characters = " .. characters)
print("overdueLines = " .. overdueLines)
print("widest = " .. widest)
print(string.format("owedTotal = %.15g", owedTotal))
print('lastLine = "' .. lastLine .. '"')
