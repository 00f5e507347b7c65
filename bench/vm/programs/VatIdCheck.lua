-- Customer master clean-up before the EC sales list: VAT identification numbers as the clerks typed them
-- (lower case, blanks, hyphens, mistyped, swapped, doubled or dropped digits) are normalised and checked
-- against each country's format and check-digit rule. Counts by country and reason.

local seed = 1234567

local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function digit(s, i)
  return s:byte(i) - 48
end

local function all_digits(s, from, count)
  return s:sub(from, from + count - 1):find("^%d+$") ~= nil
end

local function number(s, from, count)
  return tonumber(s:sub(from, from + count - 1))
end

-- ISO 7064 MOD 11,10 over eight digits: the check digit they call for
local function mod1110(s, from)
  local product = 10
  for i = 0, 7 do
    local sum = (digit(s, from + i) + product) % 10
    if sum == 0 then sum = 10 end
    product = 2 * sum % 11
  end
  product = 11 - product
  if product == 10 then product = 0 end
  return product
end

-- Luhn sum of count digits, last digit not doubled; 0 when the digits are consistent
local function luhn_sum(s, from, count)
  local sum = 0
  for i = 0, count - 1 do
    local d = digit(s, from + count - 1 - i)
    if i % 2 == 1 then
      d = d * 2
      if d > 9 then d = d - 9 end
    end
    sum = sum + d
  end
  return sum % 10
end

local function weighted(s, from, weights)
  local sum = 0
  for i = 1, #weights do
    sum = sum + digit(s, from + i - 1) * digit(weights, i)
  end
  return sum
end

local function digits(count)
  local t = {}
  for i = 1, count do t[i] = random(10) end
  return table.concat(t)
end

-- a correct number of the country, as the tax office hands it out
local function make_id(country)
  local body, k
  if country == 0 then
    body = (1 + random(9)) .. digits(7)
    return "DE" .. body .. mod1110(body, 1)
  elseif country == 1 then
    repeat
      body = digits(8)
      k = weighted(body, 1, "98765432") % 11
    until k ~= 10
    return string.format("NL%s%dB%02d", body, k, 1 + random(20))
  elseif country == 2 then
    body = digits(10)
    return "IT" .. body .. (10 - luhn_sum(body .. "0", 1, 11)) % 10
  elseif country == 3 then
    local siren = 100000000 + random(900000000)
    return string.format("FR%02d%d", (12 + 3 * (siren % 97)) % 97, siren)
  elseif country == 4 then
    body = random(2) .. digits(7)
    return string.format("BE%s%02d", body, 97 - tonumber(body) % 97)
  end
  body = (1 + random(9)) .. digits(8)
  return "SE" .. body .. (10 - luhn_sum(body .. "0", 1, 10)) % 10 .. "01"
end

-- what goes wrong at the keyboard now and then
local function corrupt(id)
  local n = #id
  local p = 3 + random(n - 3)
  local r = random(24)
  if r == 0 then
    return id:sub(1, p - 1) .. random(10) .. id:sub(p + 1)
  elseif r == 1 then
    return id:sub(1, p - 1) .. id:sub(p + 1, p + 1) .. id:sub(p, p) .. id:sub(p + 2)
  elseif r == 2 then
    return id:sub(1, p - 1) .. id:sub(p + 1)
  elseif r == 3 then
    return id:sub(1, p - 1) .. "O" .. id:sub(p + 1)
  elseif r == 4 then
    return "GB" .. id:sub(3)
  elseif r == 5 then
    return id:sub(1, p) .. id:sub(p)
  end
  return id
end

-- the same number as a clerk may have typed it
local function typed_as(id)
  local r = random(5)
  if r == 0 then
    return id:lower()
  elseif r == 1 then
    local t = { id:sub(1, 2) }
    for i = 3, #id, 3 do t[#t + 1] = id:sub(i, i + 2) end
    return table.concat(t, " ")
  elseif r == 2 then
    return " " .. id:sub(1, 2) .. "-" .. id:sub(3) .. "  "
  end
  return id
end

-- blanks, dots, hyphens and slashes dropped, letters in upper case
local function normalise(typed)
  return (typed:gsub("[ %.%-/]", "")):upper()
end

-- 0 valid, 1 unknown country, 2 wrong length, 3 a character out of place, 4 check digit wrong
local checks = {
  DE = { 0, 11, function(id)
    if not all_digits(id, 3, 9) then return 3 end
    return mod1110(id, 3) == digit(id, 11) and 0 or 4
  end },
  NL = { 1, 14, function(id)
    if not all_digits(id, 3, 9) or id:sub(12, 12) ~= "B" or not all_digits(id, 13, 2) then return 3 end
    local k = weighted(id, 3, "98765432") % 11
    return (k ~= 10 and k == digit(id, 11)) and 0 or 4
  end },
  IT = { 2, 13, function(id)
    if not all_digits(id, 3, 11) then return 3 end
    return luhn_sum(id, 3, 11) == 0 and 0 or 4
  end },
  FR = { 3, 13, function(id)
    if not all_digits(id, 3, 11) then return 3 end
    return (12 + 3 * (number(id, 5, 9) % 97)) % 97 == number(id, 3, 2) and 0 or 4
  end },
  BE = { 4, 12, function(id)
    if not all_digits(id, 3, 10) or digit(id, 3) > 1 then return 3 end
    return 97 - number(id, 3, 8) % 97 == number(id, 11, 2) and 0 or 4
  end },
  SE = { 5, 14, function(id)
    if not all_digits(id, 3, 12) or id:sub(13, 14) ~= "01" then return 3 end
    return luhn_sum(id, 3, 10) == 0 and 0 or 4
  end },
}

local function check(id)
  if #id < 3 then return 1, -1 end
  local rule = checks[id:sub(1, 2)]
  if not rule then return 1, -1 end
  local country, len, fn = rule[1], rule[2], rule[3]
  if #id ~= len then return 2, country end
  return fn(id), country
end

local valid_ids, invalid_ids, checksum = 0, 0, 0
local reasons = { 0, 0, 0, 0, 0 }
local valid_by, invalid_by = {}, {}
for i = 1, 6 do valid_by[i], invalid_by[i] = 0, 0 end
local invalid_shown = {}
local longest = ""

for _ = 1, 50000 do
  local typed = typed_as(corrupt(make_id(random(6))))
  if #typed > #longest then longest = typed end
  local id = normalise(typed)
  for i = 1, #id do checksum = (checksum * 31 + id:byte(i)) % 65521 end
  local reason, country = check(id)
  reasons[reason + 1] = reasons[reason + 1] + 1
  if reason == 0 then
    valid_ids = valid_ids + 1
    valid_by[country + 1] = valid_by[country + 1] + 1
  else
    invalid_ids = invalid_ids + 1
    if country >= 0 then invalid_by[country + 1] = invalid_by[country + 1] + 1 end
    if #invalid_shown < 6 then invalid_shown[#invalid_shown + 1] = id end
  end
end

print("validIds = " .. valid_ids)
print("invalidIds = " .. invalid_ids)
print("reasons = [" .. table.concat(reasons, ", ") .. "]")
print("validByCountry = [" .. table.concat(valid_by, ", ") .. "]")
print("invalidByCountry = [" .. table.concat(invalid_by, ", ") .. "]")
print("checksum = " .. checksum)
print(string.format('firstInvalid = "%s"', table.concat(invalid_shown, ",")))
print(string.format('longestTyped = "%s"', longest))
print("seed = " .. seed)
