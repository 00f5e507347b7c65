local list = "invoice payment account ledger balance credit debit journal entry period " ..
             "customer supplier order delivery return discount tax rate total amount " ..
             "currency bank cash transfer receipt voucher budget cost centre project " ..
             "asset depreciation stock warehouse item price unit quantity report close "
local vocab = {}
for word in list:gmatch("%S+") do vocab[#vocab + 1] = word end
local n = #vocab
-- a text where the first words of the vocabulary are the common ones
local text = {}
local seed = 9
for i = 1, 20000 do
  seed = (seed * 75 + 74) % 65537
  text[i] = vocab[math.min(seed % n, seed // n % n) + 1]
end
local seen, freq
local words = 0
for round = 1, 10 do
  seen, freq = {}, {}
  for _, word in ipairs(text) do
    local found
    for j = 1, #seen do
      if seen[j] == word then
        found = j
        break
      end
    end
    if found then
      freq[found] = freq[found] + 1
    else
      seen[#seen + 1] = word
      freq[#seen] = 1
    end
    words = words + 1
  end
end
local commonest, commonestCount, singletons, longestWord = "", 0, 0, ""
for j, word in ipairs(seen) do
  if freq[j] > commonestCount then
    commonestCount = freq[j]
    commonest = word
  end
  if freq[j] == 1 then singletons = singletons + 1 end
  if #word > #longestWord then longestWord = word end
end
print("words = " .. words)
print("distinct = " .. #seen)
print('commonest = "' .. commonest .. '"')
print("commonestCount = " .. commonestCount)
print("singletons = " .. singletons)
print('longestWord = "' .. longestWord .. '"')
