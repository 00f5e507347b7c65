local names = {}
local n = 3000
for i = 0, n - 1 do names[i + 1] = "N" .. (i * 7 % 997) end
local matches, before = 0, 0
for round = 0, 99 do
  local probe = names[round * 31 % n + 1]
  for i = 1, n do
    if names[i] == probe then matches = matches + 1 end
    if names[i] < probe then before = before + 1 end
  end
end
local first, last = names[1], names[1]
for j = 2, n do
  if names[j] < first then first = names[j] end
  if names[j] > last then last = names[j] end
end
print("matches = " .. matches)
print("before = " .. before)
print('first = "' .. first .. '"')
print('last = "' .. last .. '"')
