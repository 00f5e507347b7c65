-- `s` cut or filled with spaces to `n` characters, on the left or the right.
local function pad(s, n, right)
  if #s >= n then return s:sub(1, n) end
  if right then return string.rep(" ", n - #s) .. s end
  return s .. string.rep(" ", n - #s)
end

local function amount(cents)
  return string.format("%d,%02d", cents // 100, cents % 100)
end

local names = {"Adler GmbH", "Baumann", "City Office Supplies", "Dahl & Partner", "Eriksen",
  "Fischer Transport KG", "Gruber", "Hansen Consulting", "Ivanova", "Jansen Bakery", "Kowalski",
  "Lindqvist Holding AB"}
local cities = {"Berlin", "Oslo", "Vienna", "Prague", "Turku"}
local lines, pages, width, checksum, lastLine = 0, 0, 0, 0, ""
local page = {}
local seed = 1
for i = 0, 39999 do
  seed = (seed * 75 + 74) % 65537
  local cents = seed * 37 % 10000000
  local name = names[seed % 12 + 1]
  if seed % 7 == 0 then name = name:upper() end
  local line = pad(tostring(10000 + i), 6, false) .. pad(name, 18, false) .. pad(cities[i % 5 + 1], 8, false) ..
               pad(amount(cents), 12, true)
  if line:find("GMBH", 1, true) or line:find("KG ", 1, true) then
    checksum = (checksum + line:find(",", 1, true)) % 1000003
  end
  page[#page + 1] = line
  page[#page + 1] = "\n"
  lines = lines + 1
  if lines % 50 == 0 then
    width = #table.concat(page)
    checksum = (checksum * 31 + width) % 1000003
    page = {}
    pages = pages + 1
  end
  lastLine = line
end
print("lines = " .. lines)
print("pages = " .. pages)
print("width = " .. width)
print("checksum = " .. checksum)
print("lastLine = \"" .. lastLine .. "\"")
