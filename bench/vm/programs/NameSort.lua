local heads = {"Bar", "Kol", "Mar", "Pet", "Sid", "Ivan", "Lap", "Nov", "Orl", "Fed", "Zay", "Gus"}
local tails = {"ov", "ova", "enko", "in", "ina", "sky", "ich", "ets", "uk", "an"}
local n = 4000
local names = {}
local seed = 17
for i = 1, n do
  seed = (seed * 75 + 74) % 65537
  local name = heads[seed % 12 + 1] .. tails[seed // 12 % 10 + 1]
  seed = (seed * 75 + 74) % 65537
  if seed % 3 == 0 then name = name .. "a" .. tails[seed % 10 + 1] end
  names[i] = name
end
-- insertion sort
local moves = 0
for i = 2, n do
  local key = names[i]
  local j = i - 1
  while j >= 1 and names[j] > key do
    names[j + 1] = names[j]
    moves = moves + 1
    j = j - 1
  end
  names[j + 1] = key
end
local duplicates = 0
for i = 2, n do
  if names[i] == names[i - 1] then duplicates = duplicates + 1 end
end
print("names = " .. n)
print("duplicates = " .. duplicates)
print("moves = " .. moves)
print('first = "' .. names[1] .. '"')
print('middle = "' .. names[n // 2 + 1] .. '"')
print('last = "' .. names[n] .. '"')
