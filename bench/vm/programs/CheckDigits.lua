-- The remainder of a long number written in digits, divided by 97, taken
-- four digits at a time.
local function mod97(digits)
  local r = 0
  local n = #digits
  for k = 1, n, 4 do
    local chunk = digits:sub(k, k + 3)
    r = (r * 10 ^ #chunk + tonumber(chunk)) % 97
  end
  return math.tointeger(r)
end

local bank = {"10020030", "37040044", "50010517", "70150000", "12030000"}
local accounts, valid, repaired, digitSum, lastAccount = 0, 0, 0, 0, ""
local seed = 9
for i = 0, 59999 do
  seed = (seed * 75 + 74) % 65537
  local number = bank[i % 5 + 1] .. (1000000000 + seed * 7919 % 900000000) .. "131400"
  local c = 98 - mod97(number .. "00")
  local check = string.format("%02d", c)
  local account = "DE" .. check .. number:sub(1, #number - 6)
  -- every fifth account is mistyped: two digits swapped
  if i % 5 == 4 then
    account = account:sub(1, 6) .. account:sub(8, 8) .. account:sub(7, 7) .. account:sub(9)
  end
  -- check: the digits moved behind the country code and its check digits
  local r = mod97(account:sub(5) .. "131400" .. account:sub(3, 4))
  if r == 1 then
    valid = valid + 1
  elseif account:sub(7, 7) ~= account:sub(8, 8) then
    repaired = repaired + 1
  end
  digitSum = (digitSum + c + r) % 1000003
  accounts = accounts + 1
  lastAccount = account
end
print("accounts = " .. accounts)
print("valid = " .. valid)
print("repaired = " .. repaired)
print("digitSum = " .. digitSum)
print("lastAccount = \"" .. lastAccount .. "\"")
