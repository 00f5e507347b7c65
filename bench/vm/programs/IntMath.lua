local function gcd(a, b)
  while b ~= 0 do
    a, b = b, a % b
  end
  return a
end
local function isPrime(n)
  if n < 2 then return false end
  if n % 2 == 0 then return n == 2 end
  local d = 3
  while d * d <= n do
    if n % d == 0 then return false end
    d = d + 2
  end
  return true
end
local gcdSum, primes = 0, 0
for i = 1, 300 do
  for j = 1, 300 do gcdSum = gcdSum + gcd(i * 7 + 3, j * 11 + 5) end
end
for i = 0, 59999 do
  if isPrime(i) then primes = primes + 1 end
end
print("gcdSum = " .. gcdSum)
print("primes = " .. primes)
